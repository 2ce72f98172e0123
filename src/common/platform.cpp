// The operating-system calls of the tool: the only file that tells platforms apart.
#include "common/platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <direct.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#include <climits>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#include <climits>
#elif defined(__FreeBSD__)
#include <sys/sysctl.h>
#endif
#endif

namespace tolvane {

bool is_pty_pipe_name(const char *name) {
  const auto skip = [&name](const char *word) {
    for (; *word != '\0'; ++word, ++name)
      if (*name != *word) return false;
    return true;
  };
  // One or more characters that `wanted` takes, skipped.
  const auto skip_run = [&name](bool (*wanted)(char)) {
    const char *const start = name;
    while (*name != '\0' && wanted(*name)) ++name;
    return name != start;
  };
  const auto decimal = [](char c) { return c >= '0' && c <= '9'; };
  const auto hexadecimal = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  const char *const start = name;
  if (!skip("\\msys-")) {
    name = start;
    if (!skip("\\cygwin-")) return false;
  }
  return skip_run(hexadecimal) && skip("-pty") && skip_run(decimal) && skip("-to-master") &&
         *name == '\0';
}

namespace {

// A folder's entries as they are read: an array that grows as needed.
struct EntryList {
  FolderEntry *entries = nullptr;
  std::size_t count = 0;
  std::size_t room = 0;
};

// Adds a copy of `name` to `list`; false when memory runs out.
bool add_entry(EntryList &list, const char *name, bool is_folder) {
  if (list.count == list.room) {
    const std::size_t room = list.room == 0 ? 64 : 2 * list.room;
    auto *const grown =
        static_cast<FolderEntry *>(std::realloc(list.entries, room * sizeof(FolderEntry)));
    if (grown == nullptr) return false;
    list.entries = grown;
    list.room = room;
  }
  const std::size_t length = std::strlen(name);
  auto *const copy = static_cast<char *>(std::malloc(length + 1));
  if (copy == nullptr) return false;
  std::memcpy(copy, name, length + 1);
  list.entries[list.count++] = FolderEntry{copy, is_folder};
  return true;
}

bool is_dot_or_dot_dot(const char *name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

void free_folder_entries(FolderEntry *entries, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) std::free(entries[i].name);
  std::free(entries);
}

namespace {
// Gives the caller of read_folder the entries read, or frees them and gives
// the reason reading them failed.
int hand_over(EntryList &list, int error, FolderEntry **entries, std::size_t *count) {
  if (error != 0) {
    free_folder_entries(list.entries, list.count);
    return error;
  }
  *entries = list.entries;
  *count = list.count;
  return 0;
}
}  // namespace

#if defined(_WIN32)

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

int path_kind(const char *path, PathKind *kind) {
  // The C runtime finds nothing at a folder's path that ends in a separator,
  // but for a drive's root ("C:\\", "\\"): the separators go, the root stays.
  std::size_t length = std::strlen(path);
  auto *const trimmed = static_cast<char *>(std::malloc(length + 1));
  if (trimmed == nullptr) return ENOMEM;
  std::memcpy(trimmed, path, length + 1);
  while (length > 1 && is_path_separator(trimmed[length - 1]) &&
         !(length == 3 && trimmed[1] == ':'))
    trimmed[--length] = '\0';
  struct _stati64 status;
  errno = 0;
  const int failed = _stati64(trimmed, &status);
  std::free(trimmed);
  if (failed != 0) return errno != 0 ? errno : ENOENT;
  *kind = (status.st_mode & _S_IFMT) == _S_IFDIR ? PATH_FOLDER : PATH_OTHER;
  return 0;
}

namespace {
// The error number closest to what a folder call of Windows gave.
int error_number(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    default: return EIO;
  }
}
}  // namespace

int read_folder(const char *path, FolderEntry **entries, std::size_t *count) {
  // The names come as UTF-8: the program's code page is UTF-8 (its manifest).
  const std::size_t length = std::strlen(path);
  auto *const pattern = static_cast<char *>(std::malloc(length + 3));
  if (pattern == nullptr) return ENOMEM;
  std::memcpy(pattern, path, length);
  std::size_t end = length;
  if (end == 0 || !is_path_separator(pattern[end - 1])) pattern[end++] = '\\';
  pattern[end++] = '*';
  pattern[end] = '\0';
  WIN32_FIND_DATAA found;
  const HANDLE search =
      FindFirstFileExA(pattern, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  std::free(pattern);
  if (search == INVALID_HANDLE_VALUE) return error_number(GetLastError());
  EntryList list;
  int error = 0;
  do {
    if (is_dot_or_dot_dot(found.cFileName)) continue;
    // A junction or a symbolic link to a folder is a reparse point: not followed.
    const DWORD attributes = found.dwFileAttributes;
    const bool is_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (!add_entry(list, found.cFileName, is_folder)) {
      error = ENOMEM;
      break;
    }
  } while (FindNextFileA(search, &found) != 0);
  if (error == 0 && GetLastError() != ERROR_NO_MORE_FILES) error = error_number(GetLastError());
  FindClose(search);
  return hand_over(list, error, entries, count);
}

int make_folder(const char *path) {
  if (_mkdir(path) == 0 || errno == EEXIST) return 0;
  return errno;
}

std::FILE *open_null_output() { return std::fopen("NUL", "w"); }

std::int64_t monotonic_milliseconds() { return static_cast<std::int64_t>(GetTickCount64()); }

std::FILE *open_image(const char *path) { return std::fopen(path, "rb"); }

int seek_to(std::FILE *stream, std::int64_t offset, int whence) {
  return _fseeki64(stream, offset, whence);
}

namespace {
// The C runtime hands out a descriptor's handle as an integer.
HANDLE handle_of(std::FILE *stream) {
  return reinterpret_cast<HANDLE>(  // NOLINT(performance-no-int-to-ptr)
      _get_osfhandle(_fileno(stream)));
}

bool is_pipe(std::FILE *stream) {
  const HANDLE handle = handle_of(stream);
  return handle == INVALID_HANDLE_VALUE || GetFileType(handle) == FILE_TYPE_PIPE;
}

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
void write_console(HANDLE console, const char *text, std::size_t length) {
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

std::int64_t measure_image_size(std::FILE *stream) {
  struct _stati64 status;
  if (_fstati64(_fileno(stream), &status) != 0) return -1;
  if ((status.st_mode & _S_IFMT) == _S_IFDIR) return -1;
  if ((status.st_mode & _S_IFMT) == _S_IFREG) return status.st_size;
  // The C runtime "seeks" a pipe without complaint, so a pipe is refused here.
  if (is_pipe(stream)) return -1;
  if (_fseeki64(stream, 0, SEEK_END) != 0) return -1;
  const std::int64_t size = _ftelli64(stream);
  // Back to the start; nothing has been read, so there is no indicator to clear.
  _fseeki64(stream, 0, SEEK_SET);
  return size;
}

bool is_terminal(std::FILE *stream) {
  const HANDLE handle = handle_of(stream);
  return is_console(handle) || is_pty_pipe(handle);
}

void drop_output(std::FILE *stream) { _close(_fileno(stream)); }

void write_standard_error(const char *text, std::size_t length) {
  const HANDLE handle = handle_of(stderr);
  if (is_console(handle)) {
    write_console(handle, text, length);
  } else {
    // A file or a pipe, an MSYS2 terminal's too, gets the UTF-8 bytes; the
    // C runtime's stream turns each line feed into CR LF.
    std::fwrite(text, 1, length, stderr);
  }
}

void write_text(std::FILE *stream, const char *text, std::size_t length) {
  const HANDLE handle = handle_of(stream);
  if (is_console(handle)) {
    // What the stream holds goes first, so that lines keep their order.
    std::fflush(stream);
    write_console(handle, text, length);
  } else {
    std::fwrite(text, 1, length, stream);
  }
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

#else  // POSIX

bool is_path_separator(char c) { return c == '/'; }

int path_kind(const char *path, PathKind *kind) {
  struct stat status;
  if (stat(path, &status) != 0) return errno;
  *kind = S_ISDIR(status.st_mode) ? PATH_FOLDER : PATH_OTHER;
  return 0;
}

int read_folder(const char *path, FolderEntry **entries, std::size_t *count) {
  DIR *const folder = opendir(path);
  if (folder == nullptr) return errno;
  EntryList list;
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent *const entry = readdir(folder);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    if (is_dot_or_dot_dot(entry->d_name)) continue;
    // A symbolic link to a folder is no folder here: not followed.
    bool is_folder = false;
#if defined(DT_DIR)
    if (entry->d_type != DT_UNKNOWN) {
      is_folder = entry->d_type == DT_DIR;
    } else
#endif
    {
      struct stat status;
      is_folder = fstatat(dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                  S_ISDIR(status.st_mode);
    }
    if (!add_entry(list, entry->d_name, is_folder)) {
      error = ENOMEM;
      break;
    }
  }
  closedir(folder);
  return hand_over(list, error, entries, count);
}

int make_folder(const char *path) {
  if (mkdir(path, 0777) == 0 || errno == EEXIST) return 0;
  return errno;
}

std::FILE *open_null_output() { return std::fopen("/dev/null", "w"); }

std::int64_t monotonic_milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The image's descriptor is the tool's own: no program it could start inherits it.
#if defined(O_CLOEXEC)
constexpr int CLOSE_ON_EXEC = O_CLOEXEC;
#else
constexpr int CLOSE_ON_EXEC = 0;
#endif

std::FILE *open_image(const char *path) {
  const int descriptor = open(path, O_RDONLY | O_NONBLOCK | CLOSE_ON_EXEC);
  if (descriptor < 0) return nullptr;
  // Reads wait for their data again, as on any stream: a device that is slow
  // to answer is read, not taken for an empty one.
  const int flags = fcntl(descriptor, F_GETFL);
  std::FILE *const stream = flags >= 0 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0
                                ? fdopen(descriptor, "rb")
                                : nullptr;
  if (stream == nullptr) close(descriptor);
  return stream;
}

int seek_to(std::FILE *stream, std::int64_t offset, int whence) {
  return fseeko(stream, static_cast<off_t>(offset), whence);
}

std::int64_t measure_image_size(std::FILE *stream) {
  struct stat status;
  if (fstat(fileno(stream), &status) != 0) return -1;
  if (S_ISDIR(status.st_mode)) return -1;
  if (S_ISREG(status.st_mode)) return status.st_size;
  // Devices: /dev/null seeks to 0 and is an empty image; a pipe, FIFO or
  // terminal refuses the seek and is no image at all.
  if (fseeko(stream, 0, SEEK_END) != 0) return -1;
  const std::int64_t size = ftello(stream);
  // Back to the start; nothing has been read, so there is no indicator to clear.
  fseeko(stream, 0, SEEK_SET);
  return size;
}

bool is_terminal(std::FILE *stream) { return isatty(fileno(stream)) != 0; }

void drop_output(std::FILE *stream) { close(fileno(stream)); }

void write_standard_error(const char *text, std::size_t length) {
  // A write cut off by a signal is tried again; a short write goes on from
  // where it stopped.
  while (length > 0) {
    const ssize_t written = write(STDERR_FILENO, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nowhere left to report it
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

void write_text(std::FILE *stream, const char *text, std::size_t length) {
  std::fwrite(text, 1, length, stream);
}

bool executable_path(char *buffer, std::size_t capacity) {
  if (capacity == 0) return false;
#if defined(__APPLE__)
  char found[PATH_MAX];
  uint32_t size = sizeof found;
  if (_NSGetExecutablePath(found, &size) != 0) return false;
  char resolved[PATH_MAX];
  if (realpath(found, resolved) == nullptr) return false;
  const std::size_t length = std::strlen(resolved);
  if (length >= capacity) return false;
  std::memcpy(buffer, resolved, length + 1);
  return true;
#elif defined(__FreeBSD__)
  int query[4] = {CTL_KERN, KERN_PROC, KERN_PROC_PATHNAME, -1};
  std::size_t length = capacity;
  return sysctl(query, 4, buffer, &length, nullptr, 0) == 0 && length > 1;
#else
  // Linux and others with procfs: the link names the executable itself,
  // whatever symlink or relative path it was started through.
  const ssize_t length = readlink("/proc/self/exe", buffer, capacity - 1);
  if (length <= 0 || static_cast<std::size_t>(length) >= capacity - 1) return false;
  buffer[length] = '\0';
  return true;
#endif
}

#endif

}  // namespace tolvane
