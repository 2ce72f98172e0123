// What the scan reads in a name.
#include "scan/names.h"

#include <cstring>

#include "platform/platform.h"

namespace tolvane {

bool has_image_name(const char *name) {
  const std::size_t length = std::strlen(name);
  if (length < 4) return false;
  const char *const end = name + length - 4;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return end[0] == '.' && lower(end[1]) == 'f' && lower(end[2]) == 'd' && lower(end[3]) == 's';
}

const char *last_name(const char *path) {
  const char *name = path;
  for (const char *c = path; *c != '\0'; ++c)
    if (is_path_separator(*c) || (PATH_SEPARATOR == '\\' && c == path + 1 && *c == ':'))
      name = c + 1;
  return name;
}

}  // namespace tolvane
