// What tolvane-scan tells its user: the image lines on standard output, its
// own trouble and the closing count on standard error, and the progress line
// on a terminal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/diagnostic.h"
#include "common/text.h"
#include "scan/notes.h"
#include "scan/scan.h"

namespace tolvane {

// The progress line on a terminal: shown once a scan has run a second,
// rewritten at most ten times a second, never wider than the terminal, and
// cleared before any other line.
struct Progress {
  bool enabled;               // standard error is a terminal no other line can cut into
  int columns;                // the terminal's width
  std::int64_t started;       // when the scan began, in milliseconds
  std::int64_t shown_at;      // when the line was last written
  std::size_t shown_columns;  // the width of the line shown, 0 when none is
};

struct Report {
  bool verbose = false;          // -v: sound images get a line too
  bool out_is_terminal = false;  // lines reach it made safe
  Progress progress{};
  unsigned long images = 0;
  unsigned long attention = 0;
  unsigned long cases[CASE_COUNT] = {};  // how many images of each case, by NoteCase bit
  bool trouble = false;
  Text line;  // a line being made
};

// Looks at where the lines go and whether a progress line may be shown.
void start_report(Report &report);

// Writes "PATH: BODY" as one line of standard output. A line whose path or
// body holds a line feed or a backslash (where a backslash is no folder
// separator) is escaped as sha256sum escapes its lines: it begins with a
// backslash, and holds "\n" for a line feed and "\\" for a backslash. On a
// terminal, every control character and every byte that is not UTF-8 is then
// shown as '?', so that neither a name nor a diagnostic can drive it.
void say(Report &report, const char *path, const char *body, std::size_t body_length);

// One line of trouble of the scan's own on standard error, after the lines
// already given to standard output; the scan goes on, and ends in status 2.
void trouble(Report &report, const char *format, ...) TOLVANE_PRINTF_LIKE(2, 3);

// Counts one image checked, with the cases of its notes (NoteCase bits; 0 for
// one that needs no attention); the progress line follows.
void count_image(Report &report, unsigned cases);

// Clears the progress line, closes standard output and writes the closing
// count, which says how many images of each case there were; returns the
// scan's status.
ScanStatus finish_report(Report &report);

// The line as say() writes it, before any terminal's safety: "PATH: BODY",
// escaped where it must be, without its line end. Exposed for the tests.
void make_line(Text &line, const char *path, const char *body, std::size_t body_length);

}  // namespace tolvane
