// The diagnostic writer and the program name that prefixes every diagnostic.
#include "common/diagnostic.h"

#include <cstdarg>
#include <cstdlib>

#include "common/platform.h"

namespace tolvane {
namespace {

const char *fallback_name = "tolvane";
std::FILE *redirected_stream = nullptr;

// vsnprintf with its arguments given in place.
TOLVANE_PRINTF_LIKE(3, 4)
// NOLINTNEXTLINE(cert-dcl50-cpp): C variadic, so the compiler checks the format
int format_text(char *buffer, std::size_t room, const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(buffer, room, format, arguments);
  va_end(arguments);
  return length;
}

// Formats `prefix: ` (when given) and the message into one buffer and writes
// it at once, so that a line stays whole even when other output shares the
// file. Lines too long for the stack buffer, which only a very long path
// makes, get a buffer of their own. Everything is formatted by vsnprintf: a
// hardened build binds every C library function it imports when it starts,
// so this path, which a sound run never takes, imports as few as it can.
TOLVANE_PRINTF_LIKE(2, 0)
void write_line(const char *prefix, const char *format, va_list arguments) {
  va_list measuring;
  va_copy(measuring, arguments);
  const int message_length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  const int prefix_length = prefix == nullptr ? 0 : format_text(nullptr, 0, "%s: ", prefix);
  if (message_length < 0 || prefix_length < 0) return;
  const std::size_t length =
      static_cast<std::size_t>(prefix_length) + static_cast<std::size_t>(message_length);
  char local[1024];
  char *const line = length < sizeof local ? local : static_cast<char *>(std::malloc(length + 1));
  if (line == nullptr) return;
  if (prefix != nullptr) format_text(line, length + 1, "%s: ", prefix);
  std::vsnprintf(line + prefix_length, length + 1 - static_cast<std::size_t>(prefix_length), format,
                 arguments);
  if (redirected_stream != nullptr) {
    std::fwrite(line, 1, length, redirected_stream);
  } else {
    write_standard_error(line, length);
  }
  if (line != local) std::free(line);
}

}  // namespace

void set_program_name_fallback(const char *argv0) {
  fallback_name = (argv0 != nullptr && argv0[0] != '\0') ? argv0 : "tolvane";
}

const char *program_name(char *buffer, std::size_t capacity) {
  return executable_path(buffer, capacity) ? buffer : fallback_name;
}

void set_diagnostic_stream(std::FILE *stream) { redirected_stream = stream; }

// C variadic functions so that the compiler checks every format against its
// arguments, as it does for printf.
void diagnose(const char *format, ...) {  // NOLINT(cert-dcl50-cpp)
  char name[EXECUTABLE_PATH_CAPACITY];
  va_list arguments;
  va_start(arguments, format);
  write_line(program_name(name, sizeof name), format, arguments);
  va_end(arguments);
}

void write_error_text(const char *format, ...) {  // NOLINT(cert-dcl50-cpp)
  va_list arguments;
  va_start(arguments, format);
  write_line(nullptr, format, arguments);
  va_end(arguments);
}

}  // namespace tolvane
