// tolvane-scan's calls to the system on Windows. A folder is held open by a
// handle that shares no right to delete or rename it, so that it cannot be
// swapped for something else while the scan is inside it, and everything in
// it is reached by its whole path in the \\?\ form, which no MAX_PATH
// bounds. A reparse point (a symbolic link or a junction) below a folder is
// never entered.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <direct.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/folders.h"
#include "platform/new_files.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "platform/windows_handle.h"

namespace tolvane {

struct Folder {
  wchar_t *path;  // whole, in the \\?\ form, with no separator at its end
  HANDLE handle;  // held until the folder is closed
};

const std::size_t FOLDERS_HELD = 8;

namespace {

// The error number closest to what a call of Windows gave.
int error_number(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    default: return EIO;
  }
}

int last_error() { return error_number(GetLastError()); }

// `text` in UTF-16, in a new buffer; null when it is no UTF-8 or memory runs out.
wchar_t *widen(const char *text) {
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (units <= 0) return nullptr;
  auto *const wide =
      static_cast<wchar_t *>(std::malloc(sizeof(wchar_t) * static_cast<std::size_t>(units)));
  if (wide != nullptr) MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, units);
  return wide;
}

// The whole path of `path` in the \\?\ form, with no separator at its end
// but a drive's root's; null when it cannot be made (errno says why). A drive
// named alone ("D:") is that drive's current folder, as "D:." is.
wchar_t *whole_path(const char *path) {
  wchar_t *const wide = widen(path);
  if (wide == nullptr) {
    errno = ENOENT;
    return nullptr;
  }
  wchar_t *whole = nullptr;
  const DWORD units = GetFullPathNameW(wide, 0, whole, nullptr);
  if (units == 0) {
    errno = last_error();
  } else {
    // Room for the longest prefix, \\?\UNC\, before it.
    whole = static_cast<wchar_t *>(std::malloc(sizeof(wchar_t) * (units + 8)));
  }
  if (whole != nullptr) {
    wchar_t *const full = whole + 8;
    GetFullPathNameW(wide, units, full, nullptr);
    const wchar_t *prefix = L"\\\\?\\";
    const wchar_t *rest = full;
    if (std::wcsncmp(full, L"\\\\?\\", 4) == 0) {
      prefix = L"";
    } else if (std::wcsncmp(full, L"\\\\", 2) == 0) {
      prefix = L"\\\\?\\UNC\\";
      rest = full + 2;
    }
    std::size_t length = std::wcslen(rest);
    std::memmove(whole + std::wcslen(prefix), rest, sizeof(wchar_t) * (length + 1));
    std::memcpy(whole, prefix, sizeof(wchar_t) * std::wcslen(prefix));
    length += std::wcslen(prefix);
    while (length > 0 && whole[length - 1] == L'\\' && !(length >= 2 && whole[length - 2] == L':'))
      whole[--length] = L'\0';
  }
  std::free(wide);
  return whole;
}

// `folder`'s path joined with `name`, in a new buffer; null when it cannot be
// made.
wchar_t *path_in(const Folder *folder, const char *name) {
  wchar_t *const wide = widen(name);
  if (wide == nullptr) return nullptr;
  const std::size_t folder_length = std::wcslen(folder->path);
  const bool separator = folder_length == 0 || folder->path[folder_length - 1] != L'\\';
  const std::size_t length = folder_length + (separator ? 1 : 0) + std::wcslen(wide);
  auto *const joined = static_cast<wchar_t *>(std::malloc(sizeof(wchar_t) * (length + 1)));
  if (joined != nullptr) {
    std::memcpy(joined, folder->path, sizeof(wchar_t) * folder_length);
    if (separator) joined[folder_length] = L'\\';
    std::memcpy(joined + folder_length + (separator ? 1 : 0), wide,
                sizeof(wchar_t) * (std::wcslen(wide) + 1));
  }
  std::free(wide);
  return joined;
}

// Opens the folder at the whole path `path` and holds it; a reparse point is
// refused unless `follow`. Takes `path` over, on failure too.
int hold_folder(wchar_t *path, bool follow, Folder **folder) {
  if (path == nullptr) return errno != 0 ? errno : ENOMEM;
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE handle =
      CreateFileW(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const int error = last_error();
    std::free(path);
    return error;
  }
  BY_HANDLE_FILE_INFORMATION information;
  int error = 0;
  if (GetFileInformationByHandle(handle, &information) == 0) {
    error = last_error();
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !follow) {
    error = ELOOP;
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    error = ENOTDIR;
  }
  auto *const held = error == 0 ? static_cast<Folder *>(std::malloc(sizeof(Folder))) : nullptr;
  if (error == 0 && held == nullptr) error = ENOMEM;
  if (error != 0) {
    CloseHandle(handle);
    std::free(path);
    return error;
  }
  *held = Folder{path, handle};
  *folder = held;
  return 0;
}

int handle_identity(HANDLE handle, FileIdentity *identity, bool *is_folder,
                    bool *is_link = nullptr) {
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileInformationByHandle(handle, &information) == 0) return last_error();
  *identity = identity_from(information);
  const bool reparse = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (is_folder != nullptr)
    *is_folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !reparse;
  if (is_link != nullptr) *is_link = reparse;
  return 0;
}

// The identity of what the whole path `path` names, a reparse point followed
// only when `follow`. Takes `path` over.
int path_identity(wchar_t *path, bool follow, FileIdentity *identity, bool *is_folder,
                  bool *is_link = nullptr) {
  if (path == nullptr) return errno != 0 ? errno : ENOMEM;
  // Opened for its identity alone: no access asked, and nothing refused.
  const HANDLE handle = CreateFileW(
      path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
  std::free(path);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  const int error = handle_identity(handle, identity, is_folder, is_link);
  CloseHandle(handle);
  return error;
}

}  // namespace

int open_folder(const char *path, Folder **folder) {
  errno = 0;
  return hold_folder(whole_path(path), true, folder);
}

int open_folder_in(Folder *parent, const char *name, Folder **folder) {
  errno = 0;
  return hold_folder(path_in(parent, name), false, folder);
}

int open_parent(Folder *folder, Folder **parent) {
  // The whole path less its last name; a drive's root is its own parent.
  const std::size_t length = std::wcslen(folder->path);
  std::size_t end = length;
  while (end > 0 && folder->path[end - 1] != L'\\') --end;
  if (end == 0) return ENOENT;
  if (end >= 2 && folder->path[end - 2] == L':') {
    if (end == length) return ENOENT;  // the root itself
  } else {
    --end;  // no separator at its end
  }
  auto *const above = static_cast<wchar_t *>(std::malloc(sizeof(wchar_t) * (end + 1)));
  if (above == nullptr) return ENOMEM;
  std::memcpy(above, folder->path, sizeof(wchar_t) * end);
  above[end] = L'\0';
  return hold_folder(above, true, parent);
}

int folder_identity(Folder *folder, FileIdentity *identity) {
  return handle_identity(folder->handle, identity, nullptr);
}

int identity_in(Folder *folder, const char *name, FileIdentity *identity, bool *is_folder,
                bool *is_link) {
  errno = 0;
  return path_identity(path_in(folder, name), false, identity, is_folder, is_link);
}

int identity_of_path(const char *path, FileIdentity *identity, bool *is_folder) {
  errno = 0;
  return path_identity(whole_path(path), true, identity, is_folder);
}

void close_folder(Folder *folder) {
  CloseHandle(folder->handle);
  std::free(folder->path);
  std::free(folder);
}

int read_folder(Folder *folder, FolderEntry **entries, std::size_t *count) {
  wchar_t *const pattern = path_in(folder, "*");
  if (pattern == nullptr) return ENOMEM;
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileExW(pattern, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  std::free(pattern);
  if (search == INVALID_HANDLE_VALUE) return last_error();
  EntryList list;
  int error = 0;
  do {
    // A junction or a symbolic link to a folder is a reparse point: not followed.
    const DWORD attributes = found.dwFileAttributes;
    const bool is_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    // A name of up to 255 UTF-16 units, each at most three bytes of UTF-8.
    char name[3 * MAX_PATH + 1];
    if (WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, name, sizeof name, nullptr, nullptr) <=
        0) {
      error = EIO;
      break;
    }
    if (!add_entry(list, name, is_folder)) {
      error = ENOMEM;
      break;
    }
  } while (FindNextFileW(search, &found) != 0);
  if (error == 0 && GetLastError() != ERROR_NO_MORE_FILES) error = last_error();
  FindClose(search);
  return hand_over(list, error, entries, count);
}

bool open_image_in(Folder *folder, const char *name, ImageFile &image) {
  image = ImageFile{};
  wchar_t *const path = path_in(folder, name);
  if (path == nullptr) return false;
  const HANDLE handle =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::free(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return false;
  }
  return take_image(descriptor, image);
}

int make_one_folder(const char *path) { return _mkdir(path) == 0 || errno == EEXIST ? 0 : errno; }

int make_folder_in(Folder *parent, const char *name, Folder **folder) {
  wchar_t *const path = path_in(parent, name);
  if (path == nullptr) return ENOMEM;
  const bool made = CreateDirectoryW(path, nullptr) != 0;
  const int error = made || GetLastError() == ERROR_ALREADY_EXISTS ? 0 : last_error();
  std::free(path);
  if (error != 0) return error;
  return open_folder_in(parent, name, folder);
}

int create_new_file_in(Folder *folder, bool text, NewFile &file) {
  file = NewFile{};
  // Numbered on through the run, so that no two of its files, in any
  // folders, share a name.
  static unsigned long next = 0;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::snprintf(file.name, sizeof file.name, ".tolvane-scan-%lu-%lu.tmp",
                  static_cast<unsigned long>(GetCurrentProcessId()), next++);
    wchar_t *const path = path_in(folder, file.name);
    if (path == nullptr) return ENOMEM;
    const HANDLE handle = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    std::free(path);
    if (handle == INVALID_HANDLE_VALUE) {
      const int error = last_error();
      if (error == EEXIST) continue;
      return error;
    }
    bool is_folder = false;
    int error = handle_identity(handle, &file.identity, &is_folder);
    // A text stream, as standard output is, writes each line end as CR LF.
    const int descriptor = error == 0 ? _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                                        _O_WRONLY | (text ? _O_TEXT : _O_BINARY))
                                      : -1;
    if (descriptor < 0) {
      CloseHandle(handle);
      remove_in(folder, file.name);
      return error != 0 ? error : EIO;
    }
    file.descriptor = descriptor;
    if (text) {
      file.text = _fdopen(descriptor, "w");
      if (file.text == nullptr) {
        _close(descriptor);
        remove_in(folder, file.name);
        return EIO;
      }
    }
    return 0;
  }
  return EEXIST;
}

void write_new_file(NewFile &file, const void *bytes, std::size_t size) {
  const auto *at = static_cast<const unsigned char *>(bytes);
  while (size > 0 && file.error == 0) {
    const unsigned chunk = size > (1u << 30u) ? (1u << 30u) : static_cast<unsigned>(size);
    const int written = _write(file.descriptor, at, chunk);
    if (written <= 0) {
      file.error = written < 0 && errno != 0 ? errno : EIO;
      break;
    }
    at += written;
    size -= static_cast<std::size_t>(written);
  }
}

int close_new_file(NewFile &file) {
  int error = file.error;
  if (file.text != nullptr) {
    const bool lost = std::ferror(file.text) != 0;
    errno = 0;
    const bool closed = std::fclose(file.text) == 0;
    if (error == 0 && (lost || !closed)) error = errno != 0 ? errno : EIO;
  } else if (_close(file.descriptor) != 0 && error == 0) {
    error = errno != 0 ? errno : EIO;
  }
  file.text = nullptr;
  file.descriptor = -1;
  return error;
}

// Windows ends a process on Ctrl+C without running a handler of the scan's:
// its files in flight are left (the next run's names differ).
void new_file_settled(NewFile &file) { file.in_flight = -1; }
void remove_new_files_on_signals() {}

// MoveFileEx without MOVEFILE_REPLACE_EXISTING never replaces a file.
int rename_new_in(Folder *folder, const char *from, const char *to) {
  wchar_t *const old_path = path_in(folder, from);
  wchar_t *const new_path = path_in(folder, to);
  int error = ENOMEM;
  if (old_path != nullptr && new_path != nullptr)
    error = MoveFileExW(old_path, new_path, 0) != 0 ? 0 : last_error();
  std::free(old_path);
  std::free(new_path);
  return error;
}

int rename_in(Folder *folder, const char *from, const char *to) {
  wchar_t *const old_path = path_in(folder, from);
  wchar_t *const new_path = path_in(folder, to);
  int error = ENOMEM;
  if (old_path != nullptr && new_path != nullptr) {
    // A folder at `to` is no place for a file.
    const DWORD attributes = GetFileAttributesW(new_path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
      error = EISDIR;
    else
      error = MoveFileExW(old_path, new_path, MOVEFILE_REPLACE_EXISTING) != 0 ? 0 : last_error();
  }
  std::free(old_path);
  std::free(new_path);
  return error;
}

void remove_in(Folder *folder, const char *name) {
  wchar_t *const path = path_in(folder, name);
  if (path != nullptr) DeleteFileW(path);
  std::free(path);
}

std::FILE *open_null_output() { return std::fopen("NUL", "w"); }

OutputKind output_kind(std::FILE *stream) {
  if (is_terminal(stream)) return OUTPUT_TERMINAL;
  const HANDLE handle = handle_of(stream);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return OUTPUT_OTHER;
  // A file, or the NUL device: a character device that is no console.
  const DWORD type = GetFileType(handle);
  return type == FILE_TYPE_DISK || type == FILE_TYPE_CHAR ? OUTPUT_FILE : OUTPUT_OTHER;
}

int terminal_columns(std::FILE *stream) {
  CONSOLE_SCREEN_BUFFER_INFO information;
  if (GetConsoleScreenBufferInfo(handle_of(stream), &information) == 0) return 0;
  return information.srWindow.Right - information.srWindow.Left + 1;
}

std::int64_t monotonic_milliseconds() { return static_cast<std::int64_t>(GetTickCount64()); }

}  // namespace tolvane
