// One image checked: walked by tolvane's own walk with its diagnostics kept,
// judged by tolvane's outcome, and its lines and notes said.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/exit_status.h"
#include "common/text.h"
#include "scan/report.h"

namespace tolvane {

struct Checker {
  std::FILE *discard = nullptr;  // the null device: takes the listings nobody keeps
  Text messages;                 // the image's diagnostics, each ended by a NUL
  std::int64_t failed_at = -1;   // where the bytes of its last diagnostic are
};

// Walks the image open on `image` (null when it could not be opened) of
// `size` bytes (-1: no image to measure), named `path`, its listing to
// `out`, as tolvane walks it; its diagnostics are kept in the
// checker. EXIT_WRITE_ERROR when `out` did not take the listing.
ExitStatus walk_image(Checker &checker, std::FILE *image, std::int64_t size, const char *path,
                      std::FILE *out);

// Says what needs saying of the image after its walk gave `status`: nothing
// (or OK, with -v) when tolvane would have listed it with status 0 and no
// diagnostic, else a line for each diagnostic and one for each note, the
// notes told from `image` itself. A read for a note that fails makes the
// image's outcome that read's failure, status 9, and nothing else.
void judge_image(Checker &checker, Report &report, std::FILE *image, std::int64_t size,
                 const char *path, ExitStatus status);

}  // namespace tolvane
