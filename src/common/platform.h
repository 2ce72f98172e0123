// The few calls that differ between operating systems, behind one set of names:
// platform_posix.cpp and platform_windows.cpp, one of which a build compiles.
// tolvane-scan's own calls (folders, the listings' files) are in
// scan/system.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tolvane {

// Room for the executable's path, terminator included: the longest path
// Windows allows, 32,767 UTF-16 units, written as UTF-8 (at most three bytes
// a unit); more than any other system's PATH_MAX.
constexpr std::size_t EXECUTABLE_PATH_CAPACITY = 3 * 32767 + 1;

// Opens the file at `path` for binary reading as a buffered stream, or
// returns nullptr. The open itself never waits: a FIFO with no writer opens at
// once (and is then refused by measure_image_size, as a pipe is), where a plain
// open would block until some process writes to it.
std::FILE *open_image(const char *path);

// POSIX: the stream of an image whose descriptor was opened with O_NONBLOCK,
// as open_image() opens one, so that the open never waits; its reads wait
// again. Null when `descriptor` is negative or no stream can be made (the
// descriptor is then closed). Every image is opened through it.
std::FILE *image_stream(int descriptor);

// Seeks with a 64-bit offset (`whence` is SEEK_SET, SEEK_CUR or SEEK_END), so
// images past 2 GiB are reached everywhere. Returns 0 on success.
int seek_to(std::FILE *stream, std::int64_t offset, int whence);

// The size in bytes of the image open on `stream`, left positioned at its
// start, or -1 when the input is no image: a directory, or something whose
// size cannot be measured by seeking to its end (a pipe, a FIFO, a terminal).
// A regular file is measured without moving the stream, so that no block of
// it is read just to learn its size.
std::int64_t measure_image_size(std::FILE *stream);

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
