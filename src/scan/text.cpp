// Text that grows as needed.
#include "scan/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/array.h"
#include "scan/status.h"

namespace tolvane {
namespace {

// Makes room for `more` bytes and a terminator after the text.
void reserve(Text &text, std::size_t more) {
  if (!make_room_for(&text.data, &text.room, text.length, more + 1)) out_of_memory();
}

}  // namespace

void out_of_memory() {
  write_error_text("tolvane-scan: out of memory\n");
  std::exit(SCAN_TROUBLE);
}

void append(Text &text, const char *bytes, std::size_t length) {
  reserve(text, length);
  // No bytes may come from an empty text, whose data is null.
  if (length > 0) std::memcpy(text.data + text.length, bytes, length);
  text.length += length;
  text.data[text.length] = '\0';
}

void append(Text &text, const char *string) { append(text, string, std::strlen(string)); }

void append_format(Text &text, const char *format, std::va_list arguments) {
  std::va_list measuring;
  va_copy(measuring, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (length < 0) return;
  reserve(text, static_cast<std::size_t>(length));
  std::vsnprintf(text.data + text.length, static_cast<std::size_t>(length) + 1, format, arguments);
  text.length += static_cast<std::size_t>(length);
}

// A C variadic function, so that the compiler checks its formats.
void append_formatted(Text &text, const char *format, ...) {  // NOLINT(cert-dcl50-cpp)
  std::va_list arguments;
  va_start(arguments, format);
  append_format(text, format, arguments);
  va_end(arguments);
}

void add_message(Text &messages, const char *format, ...) {  // NOLINT(cert-dcl50-cpp)
  std::va_list arguments;
  va_start(arguments, format);
  append_format(messages, format, arguments);
  va_end(arguments);
  append(messages, "", 1);
}

void cut(Text &text, std::size_t length) {
  text.length = length;
  if (text.data != nullptr) text.data[length] = '\0';
}

void release(Text &text) {
  std::free(text.data);
  text = Text{};
}

}  // namespace tolvane
