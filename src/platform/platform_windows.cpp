// The operating-system calls of the programs on Windows.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/windows_handle.h"

// The C runtime expands wildcards in the arguments before main() runs, as a
// POSIX shell does before a program starts: cmd and PowerShell leave
// `tolvane-scan *.fds` to the program.
extern "C" {
int _dowildcard = -1;  // NOLINT: the C runtime's own name
}

namespace tolvane {

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

namespace {

// The error number closest to what a failed read of Windows gave.
int read_error_number(DWORD error) {
  return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ? ENOMEM : EIO;
}

// Reads at `offset` with one call each, through an OVERLAPPED offset: the
// handle's own position is neither used nor moved.
std::size_t read_handle(void *context, std::int64_t offset, void *buffer, std::size_t size,
                        int *error) {
  const HANDLE handle = handle_of(static_cast<ImageFile *>(context)->descriptor);
  auto *const bytes = static_cast<unsigned char *>(buffer);
  std::size_t got = 0;
  *error = 0;
  while (got < size) {
    const std::size_t left = size - got;
    const DWORD wanted = left > (1u << 30u) ? (1u << 30u) : static_cast<DWORD>(left);
    const auto at = static_cast<std::uint64_t>(offset) + got;
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    place.OffsetHigh = static_cast<DWORD>(at >> 32u);
    DWORD read = 0;
    if (ReadFile(handle, bytes + got, wanted, &read, &place) == 0) {
      const DWORD failure = GetLastError();
      if (failure != ERROR_HANDLE_EOF) *error = read_error_number(failure);
      break;
    }
    if (read == 0) break;
    got += read;
  }
  return got;
}

}  // namespace

bool take_image(int descriptor, ImageFile &image) {
  image = ImageFile{};
  if (descriptor < 0) return false;
  const HANDLE handle = handle_of(descriptor);
  struct _stati64 status;
  if (_fstati64(descriptor, &status) != 0) {
    _close(descriptor);
    return false;
  }
  image.descriptor = descriptor;
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileInformationByHandle(handle, &information) != 0)
    image.identity = identity_from(information);
  if ((status.st_mode & _S_IFMT) == _S_IFDIR) return true;
  if ((status.st_mode & _S_IFMT) == _S_IFREG) {
    image.size = status.st_size;
    return true;
  }
  // The C runtime "seeks" a pipe without complaint, so a pipe is refused here.
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) == FILE_TYPE_PIPE) return true;
  const std::int64_t end = _lseeki64(descriptor, 0, SEEK_END);
  if (end >= 0) image.size = end;
  return true;
}

bool open_image(const char *path, ImageFile &image) {
  return take_image(_open(path, _O_RDONLY | _O_BINARY), image);
}

void close_image(ImageFile &image) {
  if (image.descriptor >= 0) _close(image.descriptor);
  image = ImageFile{};
}

ImageReader reader_of(ImageFile &image) { return ImageReader{read_handle, &image}; }

namespace {

// A console is what the console calls accept: _isatty would also take the
// NUL device, which is a character device but shows nothing.
bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

// An MSYS2 or Cygwin terminal is no console: it reads a program's output
// from a named pipe, told apart by its name.
bool is_pty_pipe(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || GetFileType(handle) != FILE_TYPE_PIPE)
    return false;
  // FILE_NAME_INFO and room for a name of 256 UTF-16 units, far more than
  // such a name takes.
  alignas(FILE_NAME_INFO) unsigned char room[sizeof(FILE_NAME_INFO) + 256 * sizeof(WCHAR)];
  auto *const info = reinterpret_cast<FILE_NAME_INFO *>(room);
  if (GetFileInformationByHandleEx(handle, FileNameInfo, info, sizeof room) == 0) return false;
  // The name in ASCII: any other character makes it no such name.
  const std::size_t units = info->FileNameLength / sizeof(WCHAR);
  char name[257];
  if (units >= sizeof name) return false;
  for (std::size_t i = 0; i < units; ++i) {
    if (info->FileName[i] == 0 || info->FileName[i] > 0x7F) return false;
    name[i] = static_cast<char>(info->FileName[i]);
  }
  name[units] = '\0';
  return is_pty_pipe_name(name);
}

// Writes UTF-8 text to a console as UTF-16, each line feed as CR LF, in one
// call. The console then shows every character as written, whatever its own
// code page; bytes that are no UTF-8 show as U+FFFD.
void show_on_console(HANDLE console, const char *text, std::size_t length) {
  if (length == 0 || length > static_cast<std::size_t>(INT_MAX)) return;
  const int units = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0);
  if (units <= 0) return;
  std::size_t line_feeds = 0;
  for (std::size_t i = 0; i < length; ++i) line_feeds += text[i] == '\n' ? 1 : 0;
  const std::size_t room = static_cast<std::size_t>(units) + line_feeds;
  wchar_t local[1024];
  wchar_t *const wide = room <= sizeof local / sizeof local[0]
                            ? local
                            : static_cast<wchar_t *>(std::malloc(room * sizeof(wchar_t)));
  if (wide == nullptr) return;
  MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), wide, units);
  // Widen the line ends in place, from the back.
  std::size_t to = room;
  for (std::size_t from = static_cast<std::size_t>(units); from > 0;) {
    const wchar_t unit = wide[--from];
    wide[--to] = unit;
    if (unit == L'\n') wide[--to] = L'\r';
  }
  DWORD written = 0;
  WriteConsoleW(console, wide, static_cast<DWORD>(room), &written, nullptr);
  if (wide != local) std::free(wide);
}
}  // namespace

bool is_terminal(std::FILE *stream) {
  const HANDLE handle = handle_of(stream);
  return is_console(handle) || is_pty_pipe(handle);
}

void drop_output(std::FILE *stream) { _close(_fileno(stream)); }

void write_standard_error(const char *text, std::size_t length) {
  const HANDLE handle = handle_of(stderr);
  if (is_console(handle)) {
    show_on_console(handle, text, length);
  } else {
    // A file or a pipe, an MSYS2 terminal's too, gets the UTF-8 bytes; the
    // C runtime's stream turns each line feed into CR LF.
    std::fwrite(text, 1, length, stderr);
  }
}

bool write_console(std::FILE *stream, const char *text, std::size_t length) {
  const HANDLE handle = handle_of(stream);
  if (!is_console(handle)) return false;
  // What the stream holds goes first, so that lines keep their order.
  std::fflush(stream);
  show_on_console(handle, text, length);
  return true;
}

bool executable_path(char *buffer, std::size_t capacity) {
  if (capacity == 0 || capacity > static_cast<std::size_t>(INT_MAX)) return false;
  // Read wide, into a buffer that grows until the whole path fits: a path
  // that fills the buffer may have been cut short. Paths reach 32,767 units.
  DWORD room = MAX_PATH;
  wchar_t *wide = nullptr;
  for (;;) {
    auto *const grown = static_cast<wchar_t *>(std::realloc(wide, room * sizeof(wchar_t)));
    if (grown == nullptr) break;
    wide = grown;
    const DWORD length = GetModuleFileNameW(nullptr, wide, room);
    if (length == 0) break;
    if (length < room) {
      const int written = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), buffer,
                                              static_cast<int>(capacity) - 1, nullptr, nullptr);
      std::free(wide);
      if (written <= 0) return false;
      buffer[written] = '\0';
      return true;
    }
    if (room >= 32768) break;
    room *= 2;
  }
  std::free(wide);
  return false;
}

}  // namespace tolvane
