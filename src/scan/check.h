// One image checked: walked by tolvane's own walk with its diagnostics kept,
// judged by tolvane's outcome, and its lines and notes said.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/exit_status.h"
#include "common/text.h"
#include "scan/notes.h"
#include "scan/report.h"

namespace tolvane {

struct Checker {
  std::FILE *discard = nullptr;  // the null device: takes the listings nobody keeps
  Text messages;                 // the image's diagnostics, each ended by a NUL
  std::int64_t failed_at = -1;   // where the bytes of its last diagnostic are
};

// Where the walk of an image starts, and what it found there.
struct Span {
  Front front;         // what the image's first bytes say of a header
  std::int64_t start;  // where the walk begins: past a header walked over, or 0
  std::int64_t size;   // the bytes from there on, -1 when there is no image to measure
};

// Measures the image open on `image` (null when it could not be opened) and
// reads its front; the walk begins past a header when `past_header` and
// there is one.
Span span_of(std::FILE *image, bool past_header);

// Walks the image open on `image` over `span`, named `path`, its listing to
// `out`, as tolvane walks it (tolvane walks a copy without the header when
// the span starts past one); its diagnostics are kept in the checker.
// EXIT_WRITE_ERROR when `out` did not take the listing. A front that could
// not be read is the walk's read failure.
ExitStatus walk_image(Checker &checker, std::FILE *image, const Span &span, const char *path,
                      std::FILE *out);

// Says what needs saying of the image after its walk gave `status`: nothing
// (or OK, with -v) when tolvane would have listed it with status 0 and no
// diagnostic, else a line for each diagnostic and one for each note, the
// notes told from `image` itself. A read for a note that fails makes the
// image's outcome that read's failure, status 9, and nothing else. Counts the
// image when `counted`. Returns the cases of its notes (NoteCase bits), 0
// for an image that needs no attention.
unsigned judge_image(Checker &checker, Report &report, std::FILE *image, const Span &span,
                     const char *path, ExitStatus status, bool counted);

}  // namespace tolvane
