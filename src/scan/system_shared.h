// What the two system files share: the part of reading a folder, and of
// making one with the folders above it, that is the same on every system.
#pragma once

#include <cstddef>

#include "scan/system.h"

namespace tolvane {

// The entries read so far: an array that grows as needed.
struct EntryList {
  FolderEntry *entries = nullptr;
  std::size_t count = 0;
  std::size_t room = 0;
};

// Adds a copy of `name` to `list`, unless it is "." or ".."; false when
// memory runs out.
bool add_entry(EntryList &list, const char *name, bool is_folder);

// Gives the caller of read_folder() the entries read, or frees them and
// gives the reason reading them failed.
int hand_over(EntryList &list, int error, FolderEntry **entries, std::size_t *count);

// Makes the one folder at `path`, its parent being there; one there already
// is no failure. Returns 0, or the system's error number. Each system file
// has its own.
int make_one_folder(const char *path);

}  // namespace tolvane
