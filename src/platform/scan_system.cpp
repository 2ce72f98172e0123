// What the two files of the scan's calls to the system share.
#include "platform/folders.h"
#include "platform/new_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/array.h"
#include "platform/platform.h"

namespace tolvane {

bool add_entry(EntryList &list, const char *name, bool is_folder) {
  if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) return true;
  if (!make_room_for(&list.entries, &list.room, list.count, 1)) return false;
  const std::size_t length = std::strlen(name);
  auto *const copy = static_cast<char *>(std::malloc(length + 1));
  if (copy == nullptr) return false;
  std::memcpy(copy, name, length + 1);
  list.entries[list.count++] = FolderEntry{copy, is_folder};
  return true;
}

int hand_over(EntryList &list, int error, FolderEntry **entries, std::size_t *count) {
  if (error != 0) {
    free_folder_entries(list.entries, list.count);
    return error;
  }
  *entries = list.entries;
  *count = list.count;
  return 0;
}

void free_folder_entries(FolderEntry *entries, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) std::free(entries[i].name);
  std::free(entries);
}

int climb_back(Folder *folder, const FileIdentity &expected, Folder **parent) {
  Folder *above = nullptr;
  FileIdentity identity{0, 0};
  int error = open_parent(folder, &above);
  if (error == 0) error = folder_identity(above, &identity);
  if (error == 0 && !same_identity(identity, expected)) error = FOLDER_MOVED;
  if (error != 0) {
    if (above != nullptr) close_folder(above);
    return error;
  }
  *parent = above;
  return 0;
}

int make_folders(const char *path) {
  const std::size_t length = std::strlen(path);
  auto *const made = static_cast<char *>(std::malloc(length + 1));
  if (made == nullptr) return ENOMEM;
  std::memcpy(made, path, length + 1);
  int error = 0;
  // Each folder on the way, then the last; a root (of a drive or a share) is
  // not made.
  for (std::size_t end = 1; end <= length && error == 0; ++end) {
    if (end < length && !is_path_separator(made[end])) continue;
    if ((PATH_SEPARATOR == '\\' && made[end - 1] == ':') || is_path_separator(made[end - 1]))
      continue;
    const char kept = made[end];
    made[end] = '\0';
    error = make_one_folder(made);
    made[end] = kept;
  }
  std::free(made);
  return error;
}

}  // namespace tolvane
