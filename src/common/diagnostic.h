// The diagnostic writer: one "program: message" line on standard error per failure.
#pragma once

#include <cstdarg>
#include <cstddef>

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
// executable as the operating system reports it, or the fallback name when
// the path cannot be found. Looked up once, at the first diagnostic or the
// usage line, into static storage: a sound run never asks, and the room for
// the longest path costs no stack frame (and no memory until written).
const char *program_name();

// Rewrites `length` bytes of text in place as a terminal may show them: every
// control character (0x00 to 0x1F, 0x7F, and U+0080 to U+009F written as UTF-8)
// and every byte that is not part of valid UTF-8 becomes one '?'; every other
// character, in any script, stays as written. Returns the new length, never
// more than `length`.
std::size_t make_terminal_safe(char *text, std::size_t length);

// True when the `length` bytes of `text` are valid UTF-8 throughout.
bool is_utf8(const char *text, std::size_t length);

// Writes program_name(), ": " and the formatted message, which carries its
// own line end, as one write. When standard error is a terminal, everything
// before that line end is made terminal safe, so that text from outside (the
// image path, the program's own path) cannot drive it and a diagnostic stays
// one line; a file or a pipe gets the exact bytes.
void diagnose(const char *format, ...) TOLVANE_PRINTF_LIKE(1, 2);

// diagnose() with the message's arguments in a va_list.
void vdiagnose(const char *format, std::va_list arguments) TOLVANE_PRINTF_LIKE(1, 0);

// Writes one formatted line to standard error as one write, without the
// prefix, made terminal safe as diagnose() does.
void write_error_text(const char *format, ...) TOLVANE_PRINTF_LIKE(1, 2);

}  // namespace tolvane
