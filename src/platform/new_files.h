// The files tolvane-scan writes: each made new in a folder held open, under
// a temporary name of its own, written, then put into place by a rename that
// cannot replace; removed by a signal that ends the scan meanwhile. And the
// stream of the listings nobody keeps.
#pragma once

#include <cstddef>
#include <cstdio>

#include "platform/folders.h"
#include "platform/platform.h"

namespace tolvane {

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

}  // namespace tolvane
