// What tolvane-scan tells its user: the image lines on standard output, its
// own trouble and the closing count on standard error, and the progress line
// on a terminal. The one room that writes to either.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/diagnostic.h"
#include "scan/notes.h"
#include "scan/status.h"
#include "scan/text.h"
#include "scan/verdict.h"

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
  bool json = false;             // --json: each verdict, trouble and the count as JSON Lines
  bool out_is_terminal = false;  // lines reach it made safe
  Progress progress{};
  unsigned long images = 0;
  unsigned long attention = 0;
  unsigned long cases[CASE_COUNT] = {};  // how many images of each case, by NoteCase bit
  unsigned long copies = 0;              // fixed copies checked
  unsigned long failing_copies = 0;      // those that still need attention
  bool trouble = false;
  bool lost = false;  // standard output took a line no more: the scan stops
  Text line;          // a line being made
};

// Looks at where the lines go and whether a progress line may be shown.
void start_report(Report &report);

// Tells the verdict of one image: a line for each of its diagnostics and
// notes (or OK, with -v, when it is sound), the same for its fixed copy
// unless the copy says what the image says, and its trouble; counts it.
// False once standard output takes no more lines: the scan then stops, as
// tolvane stops at the first line lost.
bool tell(Report &report, const Verdict &verdict);

// One line of trouble of the scan's own on standard error, after the lines
// already given to standard output; the scan goes on, and ends in status 2.
// Escaped as the image lines are. With --json, its object on standard output
// too, with `path`, the image, folder or operand it is about (null for none).
void trouble(Report &report, const char *message, const char *path);

// Clears the progress line, closes standard output and writes the closing
// count, which says how many images of each case there were; returns the
// scan's status.
ScanStatus finish_report(Report &report);

// The line as the report writes it, before any terminal's safety: "PATH:
// BODY", without its line end. A line whose path or body holds a line feed, a
// carriage return or a backslash (where a backslash is no folder separator)
// is escaped as sha256sum escapes its lines: it begins with a backslash, and
// holds "\n" for a line feed, "\r" for a carriage return and "\\" for a
// backslash. On a terminal, every control character and every byte that is
// not UTF-8 is then shown as '?', so that neither a name nor a diagnostic can
// drive it. Exposed for the tests.
void make_line(Text &line, const char *path, const char *body, std::size_t body_length);

}  // namespace tolvane
