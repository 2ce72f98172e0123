// What the scan reads in an archive's names: which stay inside it, and
// their order. Pure text, the same in every build.
#include <cstdlib>
#include <cstring>

#include "scan/archives.h"
#include "scan/names.h"

namespace tolvane {
namespace {

// Entries in the order of their paths, name by name: a name's end comes
// before any byte, so a folder's entries follow it and no other name's
// sorts among them; two entries of one path keep the archive's order.
int by_path(const void *left, const void *right) {
  const auto &first = *static_cast<const ArchiveEntry *>(left);
  const auto &second = *static_cast<const ArchiveEntry *>(right);
  const auto order = [](char c) { return c == '/' ? 1 : static_cast<unsigned char>(c) + 1; };
  for (const char *a = first.path, *b = second.path;; ++a, ++b) {
    const int x = *a == '\0' ? 0 : order(*a);
    const int y = *b == '\0' ? 0 : order(*b);
    if (x != y) return x - y;
    if (x == 0) break;
  }
  return first.index < second.index ? -1 : first.index > second.index ? 1 : 0;
}

// The first of `entries` whose path does not sort before `path`.
std::size_t first_from(const ArchiveEntry *entries, std::size_t count, const char *path) {
  ArchiveEntry key{const_cast<char *>(path), -1, -1, false, false, false};
  std::size_t low = 0;
  std::size_t high = count;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (by_path(&entries[middle], &key) < 0)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

// The names Windows keeps for its devices, which no file of its may take,
// whatever follows them after a dot.
bool is_device_name(const char *name, std::size_t length) {
  static const char *const devices[] = {"CON", "PRN", "AUX", "NUL"};
  std::size_t base = 0;
  while (base < length && name[base] != '.') ++base;
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  const auto is = [&](const char *word) {
    const std::size_t size = std::strlen(word);
    if (base != size) return false;
    for (std::size_t i = 0; i < size; ++i)
      if (upper(name[i]) != word[i]) return false;
    return true;
  };
  for (const char *device : devices)
    if (is(device)) return true;
  // COM1 to COM9 and LPT1 to LPT9.
  return base == 4 && name[3] >= '1' && name[3] <= '9' &&
         ((upper(name[0]) == 'C' && upper(name[1]) == 'O' && upper(name[2]) == 'M') ||
          (upper(name[0]) == 'L' && upper(name[1]) == 'P' && upper(name[2]) == 'T'));
}

// True when `text` is UTF-8, as Windows needs a name to be to make a file of it.
bool is_utf8(const char *text) {
  const auto *at = reinterpret_cast<const unsigned char *>(text);
  while (*at != 0) {
    const unsigned char lead = *at;
    std::size_t more = 0;
    std::uint32_t code = lead;
    if (lead < 0x80) {
      more = 0;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
      code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      code = lead & 0x07u;
    } else {
      return false;
    }
    for (std::size_t i = 1; i <= more; ++i) {
      if ((at[i] & 0xC0u) != 0x80u) return false;
      code = (code << 6) | (at[i] & 0x3Fu);
    }
    // No overlong form, no surrogate, nothing past U+10FFFF.
    if ((more == 2 && code < 0x800) || (more == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    at += more + 1;
  }
  return true;
}

}  // namespace

bool plain_entry_path(const char *path) {
  if (path[0] == '\0' || path[0] == '/') return false;
  // A drive, as in "C:" or "C:/".
  if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':')
    return false;
  const bool windows = PATH_SEPARATOR == '\\';
  if (windows && !is_utf8(path)) return false;
  const char *name = path;
  for (;;) {
    std::size_t length = 0;
    while (name[length] != '\0' && name[length] != '/') ++length;
    if (length == 0 || (length == 1 && name[0] == '.') ||
        (length == 2 && name[0] == '.' && name[1] == '.'))
      return false;
    for (std::size_t i = 0; i < length; ++i) {
      const auto c = static_cast<unsigned char>(name[i]);
      if (c == '\\') return false;
      if (windows && (c < 0x20 || std::strchr("<>:\"|?*", c) != nullptr)) return false;
    }
    // Windows drops a name's last dots and spaces, and keeps some for devices.
    if (windows &&
        (name[length - 1] == '.' || name[length - 1] == ' ' || is_device_name(name, length)))
      return false;
    if (name[length] == '\0') return true;
    name += length + 1;
  }
}

const char *entry_name(const ArchiveEntry &entry) {
  const char *const slash = std::strrchr(entry.path, '/');
  return slash != nullptr ? slash + 1 : entry.path;
}

bool is_image_entry(const ArchiveEntry &entry) {
  return !entry.is_folder && has_image_name(entry_name(entry));
}

void sort_archive_entries(ArchiveEntry *entries, std::size_t count) {
  if (count > 1) std::qsort(entries, count, sizeof *entries, by_path);
}

bool archive_has_folder(const ArchiveEntry *entries, std::size_t count, const char *path) {
  // An entry of the folder itself, or the first one below it.
  for (std::size_t i = first_from(entries, count, path);
       i < count && std::strcmp(entries[i].path, path) == 0; ++i)
    if (entries[i].is_folder) return true;
  Text below;
  append(below, path);
  append(below, "/");
  const std::size_t first = first_from(entries, count, below.data);
  const bool found =
      first < count && std::strncmp(entries[first].path, below.data, below.length) == 0;
  release(below);
  return found;
}

}  // namespace tolvane
