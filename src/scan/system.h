// tolvane-scan's own calls to the system: folders held open and read, images
// and listings opened from them, the listings' files made new and renamed into
// place, the terminal's width. system_posix.cpp and system_windows.cpp, one of
// which a build compiles; tolvane needs none of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tolvane {

// A folder held open: what is in it is opened from it, never by a path, so a
// folder swapped for a link after it was opened changes nothing, and its
// depth is bounded by no path's length.
struct Folder;

// Opens the folder at `path`, following symbolic links: a folder the user
// named. Returns 0, or the system's error number (ENOTDIR for no folder).
int open_folder(const char *path, Folder **folder);

// Opens the folder `name` in `parent`; a symbolic link (or a junction) there
// is not followed: ELOOP or ENOTDIR. Returns 0, or the system's error number.
int open_folder_in(Folder *parent, const char *name, Folder **folder);

void close_folder(Folder *folder);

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

// True when `path` names a folder, links followed; false for anything else.
// Returns 0, or the system's error number (ENOENT for nothing there).
int is_folder(const char *path, bool *folder);

// Opens the file `name` in `folder` for binary reading, as open_image() opens
// a path: a link to a file is followed, as find -iname lists it. Null on
// failure.
std::FILE *open_image_in(Folder *folder, const char *name);

// Makes the folder at `path` and any missing folder above it, as mkdir -p
// does. Returns 0, or the system's error number.
int make_folders(const char *path);

// Makes the folder `name` in `parent`, or finds it there already, and opens
// it; a link or a file where it must go is not followed: ELOOP or ENOTDIR.
// Returns 0, or the system's error number.
int make_folder_in(Folder *parent, const char *name, Folder **folder);

// Room for a temporary file's name, terminator included.
constexpr std::size_t TEMPORARY_NAME_SIZE = 40;

// Creates a new file in `folder` under a name of its own, never one that is
// there already, and opens it for writing, as a text stream (as standard
// output is) when `text`, else in binary; its name goes to `name`. Null on
// failure, with errno set.
std::FILE *create_new_file_in(Folder *folder, char (&name)[TEMPORARY_NAME_SIZE], bool text);

// True when `name` in `folder` is the very file open on `image`, under any of
// its names (a symbolic link to it is another file): a copy must never take
// an image's place.
bool is_same_file(std::FILE *image, Folder *folder, const char *name);

// Renames `from` in `folder` to `to` there: what `to` named before, a file or
// a link, is replaced as a name, never written through. Returns 0, or the
// system's error number (EISDIR where `to` is a folder).
int rename_in(Folder *folder, const char *from, const char *to);

// Removes the file `name` from `folder`; a failure is left as it is.
void remove_in(Folder *folder, const char *name);

// Opens the null device for writing: what is written there goes nowhere.
std::FILE *open_null_output();

// Where an output stream goes, as far as a progress line on the terminal
// cares: the terminal itself, a file or the null device (which never reach
// the screen), or something else (a pipe, whose reader may show the lines on
// the same screen at any moment).
enum OutputKind { OUTPUT_TERMINAL, OUTPUT_FILE, OUTPUT_OTHER };
OutputKind output_kind(std::FILE *stream);

// The width in columns of the terminal `stream` writes to, or 0 when it does
// not say.
int terminal_columns(std::FILE *stream);

// A clock for intervals, in milliseconds from some fixed moment.
std::int64_t monotonic_milliseconds();

}  // namespace tolvane
