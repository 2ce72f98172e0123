// The walk over an image that checks its blocks and writes the listing.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "common/exit_status.h"
#include "disk/layout.h"
#include "platform/platform.h"

namespace tolvane {

// 54 hyphens: written after every disk line and at the end of every side.
constexpr char SEPARATOR_LINE[] = "------------------------------------------------------";

// How name bytes reach the listing: as they are, for a file or a pipe where
// scripts read them, or with every byte outside printable ASCII written as
// '?', for a terminal that escape sequences in a crafted image would drive.
enum NameBytes : bool { NAMES_RAW = false, NAMES_PRINTABLE = true };

// Where the walk's diagnostics go. `report` is given each one as a printf
// format and its arguments (the message with its own line end, without the
// program's name), and `at`, the offset in the image of the bytes it is
// about: the side for a side header, the block for a block code, the first
// byte past the last whole side for the trailing-bytes warning, -1 when it is
// about no byte (an image that cannot be opened).
struct Reporter {
  void (*report)(void *context, std::int64_t at, const char *format, std::va_list arguments);
  void *context;
};

// tolvane's own reporter: each message as a diagnostic on standard error.
extern const Reporter STANDARD_ERROR_REPORTER;

// Where the walk gives the sides and files it lists, as data, beside the
// text it writes: each side as its header checks out, each file as its line
// is written. Its calls are the listing's lines, so what it takes is the
// listing exactly.
struct ListingSink {
  void (*side)(void *context, const SideHeader &side);
  void (*file)(void *context, const FileHeader &file);
  void *context;
};

// What every step of the walk over one image shares.
struct Walk {
  ImageReader image;  // each block read at its offset (through a window: disk/window)
  const char *path;   // names the image in the diagnostic of a failed read
  std::FILE *out;     // takes the listing
  NameBytes names;
  Reporter reporter = STANDARD_ERROR_REPORTER;  // takes the diagnostics
  // Where the first side begins in the file: 0, or past a header that the
  // caller walks over. Every offset the walk speaks of counts from there.
  std::int64_t start = 0;
  const ListingSink *sink = nullptr;  // takes the sides and files as data, when given
};

// Lists every whole side of an image of `image_size` bytes (from
// `walk.start`) to `walk.out`, in ascending order, after warning about bytes
// past the last whole side. Stops at the first side that fails and returns
// its status, or at the first line that `out` failed to take, with
// EXIT_WRITE_ERROR and no diagnostic: the caller reports a lost listing once,
// whenever it was lost, and sees that nothing reaches `out` after the gap. A
// failed read ends the walk with EXIT_READ_ERROR and the system's
// reason; it is never taken for the image's end.
ExitStatus list_image(const Walk &walk, std::int64_t image_size);

// Lists the image of `walk.image` as list_image() does, after reporting one
// that could not be opened or is no image (an `image_size` of -1: a
// directory, a pipe, a FIFO) as such, with EXIT_CANNOT_OPEN.
ExitStatus list_opened(const Walk &walk, std::int64_t image_size);

// Opens the image at `path`, measures it, lists it to `out` (list_opened) and
// closes it.
ExitStatus list_path(const char *path, std::FILE *out, NameBytes names, const Reporter &reporter);

// Reports that a read of the image at `at` failed for `reason` (an errno
// value): the medium is at fault, not the image. Returns EXIT_READ_ERROR.
ExitStatus report_read_error(const Walk &walk, std::int64_t at, int reason);

}  // namespace tolvane
