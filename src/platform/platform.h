// The few calls that differ between operating systems, behind one set of names:
// platform_posix.cpp and platform_windows.cpp, one of which a build compiles.
// tolvane-scan's own calls (folders, the files it writes, the terminal's
// width, the clock) are in platform/folders.h, which tolvane never links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tolvane {

// Room for the executable's path, terminator included: the longest path
// Windows allows, 32,767 UTF-16 units, written as UTF-8 (at most three bytes
// a unit); more than any other system's PATH_MAX.
constexpr std::size_t EXECUTABLE_PATH_CAPACITY = 3 * 32767 + 1;

// What tells one file (or folder) from every other on the machine, whatever
// its names: its device and inode (on Windows, its volume and file index).
struct FileIdentity {
  std::uint64_t device;
  std::uint64_t inode;
};

inline bool same_identity(const FileIdentity &left, const FileIdentity &right) {
  return left.device == right.device && left.inode == right.inode;
}

// An image open for reading. It has no position of its own: each read is
// made at its offset with one call (disk/window reads the rest of a page
// so), and nothing is sought.
struct ImageFile {
  int descriptor = -1;     // -1 when nothing is open
  std::int64_t size = -1;  // -1 when what is open is no image: a directory, a pipe, a FIFO
  FileIdentity identity{0, 0};
};

// Opens the image at `path` for reading and measures it with one call that
// tells its kind, its size and its identity. The open itself never waits: a
// FIFO with no writer opens at once, and is then no image, as a pipe is,
// where a plain open would block until some process writes to it. False when
// nothing could be opened.
bool open_image(const char *path, ImageFile &image);

// As open_image(), for a descriptor just opened without waiting (POSIX:
// O_NONBLOCK, which only a device that is no regular file has taken away
// again, so that a device slow to answer is read, not taken for an empty
// one). False, the descriptor closed, when it is negative or cannot be
// measured. Every image is opened through it.
bool take_image(int descriptor, ImageFile &image);

// Closes what `image` holds open, if anything; only read, so nothing is lost
// if closing fails.
void close_image(ImageFile &image);

// Reads up to `size` bytes at `offset` of an image into `buffer` and returns
// how many came: fewer only at the image's end, or where a read failed, when
// `*error` is set to the system's reason (EIO where it gives none) or the
// reader's own (a ReadFault); else `*error` is 0.
using ReadAt = std::size_t (*)(void *context, std::int64_t offset, void *buffer, std::size_t size,
                               int *error);

// Reasons a reader gives of its own where no call of the system failed: an
// archive's entry that cannot be read as the archive holds it. Negative, so
// that no system's error number is one.
enum ReadFault : int {
  READ_ENTRY_DAMAGED = -1,      // the archive holds it damaged
  READ_ENTRY_CHECKSUM = -2,     // its bytes do not match the archive's checksum of them
  READ_ENTRY_CUT = -3,          // the archive ends within it
  READ_ENTRY_ENCRYPTED = -4,    // the archive holds it encrypted
  READ_ENTRY_UNSUPPORTED = -5,  // packed by a method the scan cannot unpack
  READ_ENTRY_OVERLONG = -6,     // it unpacks past the size the archive gives it
  READ_ENTRY_SHORT = -7,        // it unpacks short of the size the archive gives it
};

// What the scan says of an image that ended before the bytes it was measured
// to hold (it changed meanwhile), beside the system's error numbers and the
// readers' own.
constexpr int IMAGE_CHANGED = -100;

// The words for the reason `error` of a failed read: the system's for its
// error numbers, the reader's own for a ReadFault.
const char *read_failure_reason(int error);

// Where the walk reads an image from: an image file, or (for the tests) any
// source of bytes. A null `read_at` is no image at all.
struct ImageReader {
  ReadAt read_at;
  void *context;
};

// The reader of `image`, which must outlive it: one call of the system a read.
ImageReader reader_of(ImageFile &image);

// True when `stream` writes to a terminal: on Windows, a console (the NUL
// device, a character device too, is none), or the pipe through which an
// MSYS2 or Cygwin terminal such as Git Bash's mintty takes a program's output.
bool is_terminal(std::FILE *stream);

// True when `name` is the name Windows reports for the pipe that carries a
// program's output to an MSYS2 or Cygwin terminal: a backslash, "msys-" or
// "cygwin-", hexadecimal digits, "-pty", decimal digits and "-to-master", as
// in \msys-1888ae32e00d56aa-pty0-to-master. Pure text, tested everywhere.
bool is_pty_pipe_name(const char *name);

// Writes `length` bytes to standard error, unbuffered, in the platform's text
// convention. Goes to the file descriptor itself where it can: the run then
// never touches the stdio stream, and a line is written in one call. On a
// Windows console the UTF-8 text is shown as its characters, whatever the
// console's code page.
void write_standard_error(const char *text, std::size_t length);

// When `stream` writes to a Windows console: writes `length` bytes of UTF-8
// text there as their characters, whatever the console's code page, after
// whatever the stream still holds, and returns true. Anywhere else writes
// nothing and returns false: the caller writes the bytes to the stream.
bool write_console(std::FILE *stream, const char *text, std::size_t length);

// Closes the descriptor under `stream` and leaves the stream open: whatever
// stdio still holds for it, and writes to it later, go nowhere. For an
// output whose writing failed, so that no byte follows the gap.
void drop_output(std::FILE *stream);

// The separator the platform writes between a folder's path and a name in it.
#if defined(_WIN32)
constexpr char PATH_SEPARATOR = '\\';
#else
constexpr char PATH_SEPARATOR = '/';
#endif

// True when `c` ends a folder's part of a path: '/', and on Windows '\\' too.
bool is_path_separator(char c);

// Writes the absolute path of the running executable, as the operating system
// reports it, into `buffer`. Returns false when the path cannot be found or
// does not fit.
bool executable_path(char *buffer, std::size_t capacity);

}  // namespace tolvane
