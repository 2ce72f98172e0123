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

// Lists every whole side of an image of `image_size` bytes to `out`, in
// ascending order, after warning about bytes past the last whole side. Stops at
// the first side that fails and returns its status, or after the first side
// whose lines `out` failed to take, with EXIT_WRITE_ERROR and no diagnostic:
// the caller reports a lost listing once, whenever it was lost. `path` names
// the image in the diagnostic of a failed read or seek (EXIT_READ_ERROR),
// which the walk never takes for the image's end.
ExitStatus list_image(std::FILE *image, const char *path, std::int64_t image_size, std::FILE *out,
                      NameBytes names);

// Checks the header of side `side_index`, writes its disk line, lists its
// files and closes it with a separator. A failed check writes the diagnostic
// and returns its status with nothing of this side on `out`.
ExitStatus list_side(std::FILE *image, const char *path, std::int64_t side_index, std::FILE *out,
                     NameBytes names);

// Walks `file_count` file entries from the current position of `image`,
// writing one line per file and seeking over each file's data. A header cut
// short by the end of the image ends the walk quietly; one cut short by a read
// error does not.
ExitStatus list_files(std::FILE *image, const char *path, unsigned file_count, std::FILE *out,
                      NameBytes names);

}  // namespace tolvane
