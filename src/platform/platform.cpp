// What the platform files share: pure text, the same on every system.
#include "platform/platform.h"

#include <cstring>

namespace tolvane {

const char *read_failure_reason(int error) {
  switch (error) {
    case READ_ENTRY_DAMAGED: return "the archive holds it damaged";
    case READ_ENTRY_CHECKSUM: return "its bytes do not match the archive's checksum of them";
    case READ_ENTRY_CUT: return "the archive ends within it";
    case READ_ENTRY_ENCRYPTED: return "the archive holds it encrypted";
    case READ_ENTRY_UNSUPPORTED: return "the archive packs it by a method the scan cannot unpack";
    case READ_ENTRY_OVERLONG: return "it unpacks past the size the archive gives it";
    case READ_ENTRY_SHORT: return "it unpacks short of the size the archive gives it";
    default: return std::strerror(error);
  }
}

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
