// tolvane-scan's folders: held open and read, images opened from them,
// folders made in them, the identity of a file. With new_files.h (the files
// the scan writes) and terminal.h (the progress line's terminal and clock),
// the calls to the system that tolvane-scan makes beside tolvane's:
// scan_system_posix.cpp and scan_system_windows.cpp, one of which a build
// compiles, with scan_system.cpp for what they share; objects of their own,
// which tolvane never links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/platform.h"

namespace tolvane {

// A folder held open: what is in it is opened from it, never by a path, so a
// folder swapped for a link after it was opened changes nothing, and its
// depth is bounded by no path's length.
struct Folder;

// How many folders a walk holds open at once, at most: past them it lets the
// folders above go and comes back up through "..", so that no limit on
// descriptors bounds its depth. Where ".." cannot be opened (WASI, whose
// folders are the page's own), every folder is held.
extern const std::size_t FOLDERS_HELD;

// Opens the folder at `path`, following symbolic links: a folder the user
// named. Returns 0, or the system's error number (ENOTDIR for no folder).
int open_folder(const char *path, Folder **folder);

// Opens the folder `name` in `parent`; a symbolic link (or a junction) there
// is not followed: ELOOP or ENOTDIR. Returns 0, or the system's error number.
int open_folder_in(Folder *parent, const char *name, Folder **folder);

// Opens the folder above `folder`, its "..". Returns 0, or the system's
// error number.
int open_parent(Folder *folder, Folder **parent);

void close_folder(Folder *folder);

// What climb_back() answers for a folder above that is not the one expected.
constexpr int FOLDER_MOVED = -1;

// Opens the folder above `folder`, its "..", as `*parent`, when it is the
// folder of identity `expected`: 0; FOLDER_MOVED (nothing opened) when it is
// another (the folder was moved meanwhile); or the system's error number.
int climb_back(Folder *folder, const FileIdentity &expected, Folder **parent);

// The identity of a folder held open. Returns 0, or the system's error number.
int folder_identity(Folder *folder, FileIdentity *identity);

// What `name` in `folder` is, a link not followed: whether it is a folder or
// a symbolic link (or a junction), and its identity. Returns 0, or the
// system's error number (ENOENT for nothing there).
int identity_in(Folder *folder, const char *name, FileIdentity *identity, bool *is_folder,
                bool *is_link);

// What `path` names, links followed: whether it is a folder, and its
// identity. Returns 0, or the system's error number (ENOENT for nothing
// there).
int identity_of_path(const char *path, FileIdentity *identity, bool *is_folder);

// One name in a folder, and whether it is a folder itself: a real one, not a
// symbolic link (or junction) to one.
struct FolderEntry {
  char *name;
  bool is_folder;
};

// Reads the names in `folder`, "." and ".." left out, into a new array of
// `*count` entries, in the order the system gives them; free it with
// free_folder_entries(). Returns 0, or the system's error number.
int read_folder(Folder *folder, FolderEntry **entries, std::size_t *count);
void free_folder_entries(FolderEntry *entries, std::size_t count);

// Opens the image `name` in `folder` for reading, as open_image() opens a
// path: a link to a file is followed, as find -iname lists it. False when
// nothing could be opened.
bool open_image_in(Folder *folder, const char *name, ImageFile &image);

// Makes the folder at `path` and any missing folder above it, as mkdir -p
// does. Returns 0, or the system's error number.
int make_folders(const char *path);

// Makes the folder `name` in `parent`, or finds it there already, and opens
// it; a link or a file where it must go is not followed: ELOOP or ENOTDIR.
// Returns 0, or the system's error number.
int make_folder_in(Folder *parent, const char *name, Folder **folder);

// What the two platform files share, for them alone: the entries read so
// far, an array that grows as needed.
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
// is no failure. Returns 0, or the system's error number. Each platform file
// has its own.
int make_one_folder(const char *path);

}  // namespace tolvane
