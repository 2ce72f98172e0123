// What the progress line asks of the system: where a stream goes, the
// terminal's width, and a clock.
#pragma once

#include <cstdint>
#include <cstdio>

namespace tolvane {

// Where an output stream goes, as far as a progress line on the terminal
// cares: the terminal itself, a file or the null device (which never reach
// the screen), or something else (a pipe, whose reader may show the lines on
// the same screen at any moment).
enum OutputKind { OUTPUT_TERMINAL, OUTPUT_FILE, OUTPUT_OTHER };
OutputKind output_kind(std::FILE *stream);

// The width in columns of the terminal `stream` writes to, or 0 when it does
// not say.
int terminal_columns(std::FILE *stream);

// A clock for intervals, in milliseconds from some fixed moment.
std::int64_t monotonic_milliseconds();

}  // namespace tolvane
