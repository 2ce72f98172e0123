// The diagnostic writer and the program name that prefixes every diagnostic.
#include "common/diagnostic.h"

#include <cstdarg>

#include "common/platform.h"

namespace tolvane {
namespace {

const char *fallback_name = "tolvane";
const char *resolved_name = nullptr;
char executable_buffer[EXECUTABLE_PATH_CAPACITY];
std::FILE *redirected_stream = nullptr;

}  // namespace

void set_program_name_fallback(const char *argv0) {
  fallback_name = (argv0 != nullptr && argv0[0] != '\0') ? argv0 : "tolvane";
  resolved_name = nullptr;
}

const char *program_name() {
  if (resolved_name == nullptr) {
    resolved_name = executable_path(executable_buffer, sizeof executable_buffer)
                        ? executable_buffer
                        : fallback_name;
  }
  return resolved_name;
}

void set_diagnostic_stream(std::FILE *stream) { redirected_stream = stream; }

std::FILE *diagnostic_stream() {
  return redirected_stream != nullptr ? redirected_stream : stderr;
}

// A C variadic function so that the compiler checks every format against its
// arguments, as it does for printf.
void diagnose(const char *format, ...) {  // NOLINT(cert-dcl50-cpp)
  std::FILE *const stream = diagnostic_stream();
  // Standard error is unbuffered, so each stdio call is a write of its own.
  // Building the message first keeps the line in one write, whole even when
  // other output shares the file; a message too long for the buffer is
  // written in two pieces instead.
  char message[1024];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  if (length >= 0 && static_cast<unsigned>(length) < sizeof message) {
    std::fprintf(stream, "%s: %s", program_name(), message);
    return;
  }
  std::fprintf(stream, "%s: ", program_name());
  va_start(arguments, format);
  std::vfprintf(stream, format, arguments);
  va_end(arguments);
}

}  // namespace tolvane
