// The scan's verdicts told as lines: an image's diagnostics and notes on
// standard output (OK with -v), the scan's own trouble on standard error,
// and the closing count. Each line escaped so that no name can forge one.
#pragma once

#include <cstddef>

#include "scan/progress.h"
#include "scan/sink.h"
#include "scan/text.h"

namespace tolvane {

struct Lines {
  bool verbose = false;          // -v: sound images get a line too
  bool out_is_terminal = false;  // lines reach it made safe
  Progress *progress = nullptr;  // cleared before any line
  Text line;                     // a line being made
};

// Starts the lines: where they go is looked at once.
void start_lines(Lines &lines, bool verbose, Progress &progress);
void finish_lines(Lines &lines);

// The sink that tells verdicts as lines.
Sink lines_sink(Lines &lines);

// One line of trouble of the scan's own on standard error, after the lines
// already given to standard output, escaped as the image lines are; the
// progress line cleared first. Both sinks tell trouble so.
void say_trouble(Progress &progress, Text &line, const char *message);

// The closing count on standard error, when any image needs attention: how
// many images of each case, and the fixed copies that still need attention.
void say_count(const Tally &tally);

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
