// The calls to the system that tolvane-scan makes beside tolvane's: folders
// held open and read, images and written files opened from them, files made
// new and renamed into place, the identity of a file, the terminal's width.
// folders_posix.cpp and folders_windows.cpp, one of which a build compiles,
// with folders.cpp for what they share; objects of their own, which tolvane
// never links.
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

// Room for a temporary file's name, terminator included.
constexpr std::size_t TEMPORARY_NAME_SIZE = 40;

// A file being made in a folder, under a temporary name of its own.
struct NewFile {
  int descriptor = -1;
  char name[TEMPORARY_NAME_SIZE] = {};
  FileIdentity identity{0, 0};
  // A text file's stream (standard output's line ends). On POSIX its text is
  // gathered in memory and written with one call when the file is closed;
  // on Windows it is the file's own text stream. Null for a binary file.
  std::FILE *text = nullptr;
  char *gathered = nullptr;  // POSIX: what the text stream holds
  std::size_t gathered_size = 0;
  int error = 0;       // the first write's failure, 0 while none failed
  int in_flight = -1;  // its place among the files a signal removes, -1 for none
};

// Creates a new file in `folder` under a name of its own, never one that is
// there already, for writing text (through `file.text`) when `text`, else
// bytes (through write_new_file). Returns 0, or the system's error number.
int create_new_file_in(Folder *folder, bool text, NewFile &file);

// Writes `size` bytes at the end of a binary file; a failure is kept for
// close_new_file() to tell.
void write_new_file(NewFile &file, const void *bytes, std::size_t size);

// Writes what the file's text stream holds, and closes the file. Returns 0,
// or the error of the first write that failed, or of the close.
int close_new_file(NewFile &file);

// The new file is gone from its temporary name (renamed or removed): a
// signal no longer removes it.
void new_file_settled(NewFile &file);

// From now on, SIGTERM, SIGINT, SIGHUP and SIGPIPE (those not ignored when
// the scan began) remove the new files not yet settled, then end the process
// as the signal would. Nothing where a system has no such signals.
void remove_new_files_on_signals();

// Renames `from` in `folder` to `to` there when nothing is at `to`, by a call
// that cannot replace what is there: EEXIST (and nothing renamed) when
// something is. Where the system or the file system has no such rename, the
// file is linked at `to` and its old name removed, or, where it takes no
// links either, copied to a file made new at `to`. Returns 0, or the
// system's error number.
int rename_new_in(Folder *folder, const char *from, const char *to);

// Renames `from` in `folder` to `to` there: what `to` named before, a file or
// a link, is replaced as a name, never written through. Returns 0, or the
// system's error number (EISDIR where `to` is a folder).
int rename_in(Folder *folder, const char *from, const char *to);

// Removes the file `name` from `folder`; a failure is left as it is.
void remove_in(Folder *folder, const char *name);

// Opens a stream whose bytes go nowhere, rewound before each use: on POSIX a
// stream in memory, which takes them without a call of the system; on
// Windows the NUL device.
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
