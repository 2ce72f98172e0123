// The diagnostic writer: one "program: message" line on standard error per failure.
#pragma once

#include <cstddef>
#include <cstdio>

#if defined(__GNUC__)
#define TOLVANE_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#else
#define TOLVANE_PRINTF_LIKE(f, a)
#endif

namespace tolvane {

// Remembers the command word the process was started with, used as the
// program name only when the executable's own path cannot be found.
// A null pointer (an empty argument vector) falls back to "tolvane".
void set_program_name_fallback(const char *argv0);

// The prefix of every diagnostic: the absolute path of the running
// executable as the operating system reports it, written into `buffer`
// (EXECUTABLE_PATH_CAPACITY bytes are enough). Returns `buffer`, or the
// fallback name when the path cannot be found. Looked up only when a
// diagnostic is written, into the caller's buffer: a sound run neither pays
// for the lookup nor carries static room for the path.
const char *program_name(char *buffer, std::size_t capacity);

// Sends what would go to standard error to `stream` instead (tests and the
// fuzzer capture it this way); a null pointer restores standard error.
void set_diagnostic_stream(std::FILE *stream);

// Writes program_name(), ": " and the formatted message, which carries its
// own line end, as one write.
void diagnose(const char *format, ...) TOLVANE_PRINTF_LIKE(1, 2);

// Writes formatted text to standard error as one write, without the prefix.
void write_error_text(const char *format, ...) TOLVANE_PRINTF_LIKE(1, 2);

}  // namespace tolvane
