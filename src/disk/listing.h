// The walk over an image that checks its blocks and writes the listing.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/exit_status.h"

namespace tolvane {

// 54 hyphens: written after every disk line and at the end of every side.
constexpr char SEPARATOR_LINE[] = "------------------------------------------------------";

// How name bytes reach the listing: as they are, for a file or a pipe where
// scripts read them, or with every byte outside printable ASCII written as
// '?', for a terminal that escape sequences in a crafted image would drive.
enum NameBytes : bool { NAMES_RAW = false, NAMES_PRINTABLE = true };

// What every step of the walk over one image shares.
struct Walk {
  std::FILE *image;  // read and sought by the steps in turn
  const char *path;  // names the image in the diagnostic of a failed read or seek
  std::FILE *out;    // takes the listing
  NameBytes names;
};

// Lists every whole side of an image of `image_size` bytes to `walk.out`, in
// ascending order, after warning about bytes past the last whole side. Stops at
// the first side that fails and returns its status, or at the first line that
// `out` failed to take, with EXIT_WRITE_ERROR and no diagnostic: the caller
// reports a lost listing once, whenever it was lost, and sees that nothing
// reaches `out` after the gap. A failed read
// or seek ends the walk with EXIT_READ_ERROR and the system's reason; it is
// never taken for the image's end.
ExitStatus list_image(const Walk &walk, std::int64_t image_size);

}  // namespace tolvane
