// The diagnostic writer and the program name that prefixes every diagnostic.
#include "common/diagnostic.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace tolvane {
namespace {

const char *fallback_name = "tolvane";
// The program's name, once looked up; the path it points into, when found.
const char *found_name = nullptr;
char executable[EXECUTABLE_PATH_CAPACITY];

// The length of the UTF-8 sequence that starts `text` and is no longer than
// `length`, or 0 where none does: a stray continuation byte, a cut or overlong
// sequence, a surrogate, or a code point past U+10FFFF.
std::size_t utf8_sequence(const unsigned char *text, std::size_t length) {
  const unsigned lead = text[0];
  if (lead < 0x80) return 1;
  std::size_t size = 0;
  unsigned low = 0x80;  // the allowed range of the second byte
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  if (length < size || text[1] < low || text[1] > high) return 0;
  for (std::size_t i = 2; i < size; ++i)
    if (text[i] < 0x80 || text[i] > 0xBF) return 0;
  return size;
}

// Formats `prefix: ` (when given) and the message into one buffer and writes
// it at once, so that a line stays whole even when other output shares the
// file. Lines too long for the stack buffer, which only a very long path
// makes, get a buffer of their own.
TOLVANE_PRINTF_LIKE(2, 0)
void write_line(const char *prefix, const char *format, va_list arguments) {
  va_list measuring;
  va_copy(measuring, arguments);
  const int message_length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (message_length < 0) return;
  const std::size_t prefix_length = prefix == nullptr ? 0 : std::strlen(prefix) + 2;
  const std::size_t length = prefix_length + static_cast<std::size_t>(message_length);
  char local[1024];
  char *const line = length < sizeof local ? local : static_cast<char *>(std::malloc(length + 1));
  if (line == nullptr) return;
  if (prefix != nullptr) std::snprintf(line, length + 1, "%s: ", prefix);
  std::vsnprintf(line + prefix_length, length + 1 - prefix_length, format, arguments);
  std::size_t shown = length;
  // A terminal gets text from outside made safe; a file or a pipe gets its
  // exact bytes.
  if (is_terminal(stderr)) {
    // The line end is the message's own; a line feed inside a path is not.
    const std::size_t body = length > 0 && line[length - 1] == '\n' ? length - 1 : length;
    shown = make_terminal_safe(line, body);
    if (body < length) line[shown++] = '\n';
  }
  write_standard_error(line, shown);
  if (line != local) std::free(line);
}

}  // namespace

void set_program_name_fallback(const char *argv0) {
  fallback_name = (argv0 != nullptr && argv0[0] != '\0') ? argv0 : "tolvane";
}

const char *program_name() {
  if (found_name == nullptr)
    found_name = executable_path(executable, sizeof executable) ? executable : fallback_name;
  return found_name;
}

std::size_t make_terminal_safe(char *text, std::size_t length) {
  auto *const bytes = reinterpret_cast<unsigned char *>(text);
  std::size_t to = 0;
  for (std::size_t from = 0; from < length;) {
    const std::size_t size = utf8_sequence(bytes + from, length - from);
    const bool c0 = size == 1 && (bytes[from] < 0x20 || bytes[from] == 0x7F);
    const bool c1 = size == 2 && bytes[from] == 0xC2 && bytes[from + 1] <= 0x9F;
    if (size == 0 || c0 || c1) {
      bytes[to++] = '?';
      from += size == 0 ? 1 : size;
    } else {
      for (std::size_t i = 0; i < size; ++i) bytes[to++] = bytes[from++];
    }
  }
  return to;
}

bool is_utf8(const char *text, std::size_t length) {
  const auto *const bytes = reinterpret_cast<const unsigned char *>(text);
  for (std::size_t at = 0; at < length;) {
    const std::size_t size = utf8_sequence(bytes + at, length - at);
    if (size == 0) return false;
    at += size;
  }
  return true;
}

// C variadic functions so that the compiler checks every format against its
// arguments, as it does for printf.
void diagnose(const char *format, ...) {  // NOLINT(cert-dcl50-cpp)
  va_list arguments;
  va_start(arguments, format);
  write_line(program_name(), format, arguments);
  va_end(arguments);
}

void vdiagnose(const char *format, std::va_list arguments) {
  write_line(program_name(), format, arguments);
}

void write_error_text(const char *format, ...) {  // NOLINT(cert-dcl50-cpp)
  va_list arguments;
  va_start(arguments, format);
  write_line(nullptr, format, arguments);
  va_end(arguments);
}

}  // namespace tolvane
