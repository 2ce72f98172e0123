// Text that grows as needed: a path, an image's diagnostics, a line.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "common/diagnostic.h"

namespace tolvane {

// Always terminated once anything was added; `data` is null before that.
struct Text {
  char *data = nullptr;
  std::size_t length = 0;
  std::size_t room = 0;
};

// Memory for a path or a line is all the scan ever asks for: when it runs
// out, the scan says so and ends, since without it there is no going on.
[[noreturn]] void out_of_memory();

void append(Text &text, const char *bytes, std::size_t length);
void append(Text &text, const char *string);
void append_format(Text &text, const char *format, std::va_list arguments)
    TOLVANE_PRINTF_LIKE(2, 0);
void append_formatted(Text &text, const char *format, ...) TOLVANE_PRINTF_LIKE(2, 3);

// Adds one formatted message to `messages`, a list of them each ended by a
// NUL.
void add_message(Text &messages, const char *format, ...) TOLVANE_PRINTF_LIKE(2, 3);

// Cuts the text back to its first `length` bytes.
void cut(Text &text, std::size_t length);

// Gives the text's memory back; the text is empty again.
void release(Text &text);

}  // namespace tolvane
