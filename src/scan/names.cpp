// What the scan reads in a name.
#include "scan/names.h"

#include <cstring>

#include "platform/platform.h"

namespace tolvane {

namespace {

// True when `name` ends in `suffix`, a lower-case ASCII one, in any case.
bool ends_in(const char *name, const char *suffix) {
  const std::size_t length = std::strlen(name);
  const std::size_t suffix_length = std::strlen(suffix);
  if (length < suffix_length) return false;
  const char *const end = name + length - suffix_length;
  for (std::size_t i = 0; i < suffix_length; ++i) {
    const char c = end[i] >= 'A' && end[i] <= 'Z' ? static_cast<char>(end[i] + 32) : end[i];
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

bool has_image_name(const char *name) { return ends_in(name, ".fds"); }

bool has_archive_name(const char *name) { return ends_in(name, ".zip") || ends_in(name, ".7z"); }

const char *last_name(const char *path) {
  const char *name = path;
  for (const char *c = path; *c != '\0'; ++c)
    if (is_path_separator(*c) || (PATH_SEPARATOR == '\\' && c == path + 1 && *c == ':'))
      name = c + 1;
  return name;
}

}  // namespace tolvane
