// What the platform files share: pure text, the same on every system.
#include "platform/platform.h"

namespace tolvane {

bool is_pty_pipe_name(const char *name) {
  const auto skip = [&name](const char *word) {
    for (; *word != '\0'; ++word, ++name)
      if (*name != *word) return false;
    return true;
  };
  // One or more characters that `wanted` takes, skipped.
  const auto skip_run = [&name](bool (*wanted)(char)) {
    const char *const start = name;
    while (*name != '\0' && wanted(*name)) ++name;
    return name != start;
  };
  const auto decimal = [](char c) { return c >= '0' && c <= '9'; };
  const auto hexadecimal = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  const char *const start = name;
  if (!skip("\\msys-")) {
    name = start;
    if (!skip("\\cygwin-")) return false;
  }
  return skip_run(hexadecimal) && skip("-pty") && skip_run(decimal) && skip("-to-master") &&
         *name == '\0';
}

}  // namespace tolvane
