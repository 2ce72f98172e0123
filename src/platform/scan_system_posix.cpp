// tolvane-scan's calls to the system on POSIX systems, and on WASI, whose C
// library has the same calls but for the few said below: every folder held by
// its descriptor, and everything in it opened from there (openat, mkdirat,
// renameat), so that no path's length bounds a walk and no link is followed
// where the scan did not mean to follow one.
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/folders.h"
#include "platform/new_files.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "platform/terminal.h"

#if !defined(__wasi__)
#include <signal.h>
#endif

namespace tolvane {

struct Folder {
  int descriptor;
};

#if defined(__wasi__)
// A WASI folder opens no "..": the page's folders are its own, and few.
const std::size_t FOLDERS_HELD = static_cast<std::size_t>(-1);
#else
const std::size_t FOLDERS_HELD = 8;
#endif

namespace {

// Wraps an open descriptor of a folder; on failure closes it.
int hold_folder(int descriptor, Folder **folder) {
  if (descriptor < 0) return errno;
  auto *const held = static_cast<Folder *>(std::malloc(sizeof(Folder)));
  if (held == nullptr) {
    close(descriptor);
    return ENOMEM;
  }
  held->descriptor = descriptor;
  *folder = held;
  return 0;
}

}  // namespace

int open_folder(const char *path, Folder **folder) {
  return hold_folder(open(path, O_RDONLY | O_DIRECTORY | CLOSE_ON_EXEC), folder);
}

int open_folder_in(Folder *parent, const char *name, Folder **folder) {
  const int error = hold_folder(
      openat(parent->descriptor, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | CLOSE_ON_EXEC),
      folder);
  // Linux says ENOTDIR of a link that O_DIRECTORY meets before O_NOFOLLOW
  // does: a link is told as one.
  struct stat status;
  if (error == ENOTDIR && fstatat(parent->descriptor, name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(status.st_mode))
    return ELOOP;
  return error;
}

int open_parent(Folder *folder, Folder **parent) {
  return hold_folder(openat(folder->descriptor, "..", O_RDONLY | O_DIRECTORY | CLOSE_ON_EXEC),
                     parent);
}

int folder_identity(Folder *folder, FileIdentity *identity) {
  struct stat status;
  if (fstat(folder->descriptor, &status) != 0) return errno;
  *identity = identity_from(status);
  return 0;
}

int identity_in(Folder *folder, const char *name, FileIdentity *identity, bool *is_folder,
                bool *is_link) {
  struct stat status;
  if (fstatat(folder->descriptor, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  *identity = identity_from(status);
  *is_folder = S_ISDIR(status.st_mode);
  *is_link = S_ISLNK(status.st_mode);
  return 0;
}

int identity_of_path(const char *path, FileIdentity *identity, bool *is_folder) {
  struct stat status;
  if (stat(path, &status) != 0) return errno;
  *identity = identity_from(status);
  *is_folder = S_ISDIR(status.st_mode);
  return 0;
}

void close_folder(Folder *folder) {
  close(folder->descriptor);
  std::free(folder);
}

int read_folder(Folder *folder, FolderEntry **entries, std::size_t *count) {
  // The stream of entries takes a descriptor of its own, and closes it: the
  // folder opened anew through its own ".", which names no other folder
  // whatever happens to its path (WASI has no dup()).
  const int descriptor = openat(folder->descriptor, ".", O_RDONLY | O_DIRECTORY | CLOSE_ON_EXEC);
  if (descriptor < 0) return errno;
  DIR *const stream = fdopendir(descriptor);
  if (stream == nullptr) {
    const int error = errno;
    close(descriptor);
    return error;
  }
  EntryList list;
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent *const entry = readdir(stream);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    // A symbolic link to a folder is no folder here: not followed.
    bool is_folder = false;
#if defined(DT_DIR)
    if (entry->d_type != DT_UNKNOWN) {
      is_folder = entry->d_type == DT_DIR;
    } else
#endif
    {
      struct stat status;
      is_folder = fstatat(folder->descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                  S_ISDIR(status.st_mode);
    }
    if (!add_entry(list, entry->d_name, is_folder)) {
      error = ENOMEM;
      break;
    }
  }
  closedir(stream);
  return hand_over(list, error, entries, count);
}

bool open_image_in(Folder *folder, const char *name, ImageFile &image) {
  return take_image(openat(folder->descriptor, name, IMAGE_OPEN_FLAGS), image);
}

int make_one_folder(const char *path) {
  return mkdir(path, 0777) == 0 || errno == EEXIST ? 0 : errno;
}

int make_folder_in(Folder *parent, const char *name, Folder **folder) {
  if (mkdirat(parent->descriptor, name, 0777) != 0 && errno != EEXIST) return errno;
  return open_folder_in(parent, name, folder);
}

namespace {

// The new files not yet renamed or removed, by their folder's descriptor
// and name, for a signal's handler to remove: at most one a tree at a time.
#if defined(__wasi__)
using SignalSafe = int;  // WASI has no signals
#else
using SignalSafe = sig_atomic_t;
#endif
struct InFlight {
  volatile SignalSafe folder;  // -1 for a free slot
  char name[TEMPORARY_NAME_SIZE];
};
InFlight in_flight[4] = {{-1, {}}, {-1, {}}, {-1, {}}, {-1, {}}};

void hold_in_flight(int folder, NewFile &file) {
  for (int slot = 0; slot < 4; ++slot) {
    if (in_flight[slot].folder != -1) continue;
    std::memcpy(in_flight[slot].name, file.name, sizeof file.name);
    // Set last: a handler sees a slot whole, or free.
    in_flight[slot].folder = folder;
    file.in_flight = slot;
    return;
  }
}

#if !defined(__wasi__)
// Removes the files in flight and ends as `signal_number` would: only calls
// that are safe in a signal's handler.
extern "C" void remove_in_flight(int signal_number) {
  for (InFlight &slot : in_flight)
    if (slot.folder != -1) unlinkat(slot.folder, slot.name, 0);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}
#endif

}  // namespace

void new_file_settled(NewFile &file) {
  if (file.in_flight >= 0) in_flight[file.in_flight].folder = -1;
  file.in_flight = -1;
}

void remove_new_files_on_signals() {
#if !defined(__wasi__)
  const int ending[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};
  for (const int signal_number : ending) {
    struct sigaction action {};
    // One ignored when the scan began (nohup, trap '' PIPE) stays ignored.
    if (sigaction(signal_number, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
    action = {};
    action.sa_handler = remove_in_flight;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
#endif
}

int create_new_file_in(Folder *folder, bool text, NewFile &file) {
  file = NewFile{};
  // A name of the process's own, and another after any that is taken; the
  // process asked for its number once.
  static long process = 0;
  if (process == 0) process = static_cast<long>(getpid());
  // Numbered on through the run, so that no two of its files, in any
  // folders, share a name.
  static unsigned long next = 0;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::snprintf(file.name, sizeof file.name, ".tolvane-scan-%ld-%lu.tmp", process, next++);
    const int descriptor = openat(folder->descriptor, file.name,
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | CLOSE_ON_EXEC, 0666);
    if (descriptor < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    struct stat status;
    int error = fstat(descriptor, &status) == 0 ? 0 : errno;
    if (error == 0 && text) {
      file.text = open_memstream(&file.gathered, &file.gathered_size);
      if (file.text == nullptr) error = errno != 0 ? errno : ENOMEM;
    }
    if (error != 0) {
      close(descriptor);
      unlinkat(folder->descriptor, file.name, 0);
      return error;
    }
    file.descriptor = descriptor;
    file.identity = identity_from(status);
    hold_in_flight(folder->descriptor, file);
    return 0;
  }
  return EEXIST;
}

void write_new_file(NewFile &file, const void *bytes, std::size_t size) {
  const auto *at = static_cast<const unsigned char *>(bytes);
  // A write cut off by a signal is tried again; a short one goes on.
  while (size > 0 && file.error == 0) {
    const ssize_t written = write(file.descriptor, at, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      file.error = written < 0 ? errno : EIO;
      break;
    }
    at += written;
    size -= static_cast<std::size_t>(written);
  }
}

int close_new_file(NewFile &file) {
  if (file.text != nullptr) {
    // The stream's text, gathered in memory, goes into the file with one call.
    if (std::fflush(file.text) != 0 || std::ferror(file.text)) file.error = ENOMEM;
    write_new_file(file, file.gathered, file.gathered_size);
    std::fclose(file.text);
    std::free(file.gathered);
    file.text = nullptr;
    file.gathered = nullptr;
  }
  const int error = close(file.descriptor) != 0 && file.error == 0 ? errno : file.error;
  file.descriptor = -1;
  return error;
}

namespace {

// Removes the old name `from` of a file now also at `to` in `folder`.
// Where that fails, the new name goes instead, so that the file is at one
// name alone, its old one, as if it had not been put into place. Returns 0,
// or the system's error number.
int settle_old_name(Folder *folder, const char *from, const char *to) {
  if (unlinkat(folder->descriptor, from, 0) == 0) return 0;
  const int error = errno;
  unlinkat(folder->descriptor, to, 0);
  return error;
}

// Copies the file `from` of `folder` to `to` there, made new: a link made
// there meanwhile is never followed, a file never replaced. Returns 0, or
// the system's error number (EEXIST when something is at `to`).
int copy_new_in(Folder *folder, const char *from, const char *to) {
  static unsigned char room[16 * 1024];
  const int in = openat(folder->descriptor, from, O_RDONLY | O_NOFOLLOW | CLOSE_ON_EXEC);
  if (in < 0) return errno;
  const int out = openat(folder->descriptor, to,
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | CLOSE_ON_EXEC, 0666);
  if (out < 0) {
    const int error = errno;
    close(in);
    return error;
  }
  NewFile copy;
  copy.descriptor = out;
  for (;;) {
    const ssize_t got = read(in, room, sizeof room);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) copy.error = errno;
    if (got <= 0) break;
    write_new_file(copy, room, static_cast<std::size_t>(got));
    if (copy.error != 0) break;
  }
  close(in);
  const int error = close_new_file(copy);
  if (error != 0) {
    unlinkat(folder->descriptor, to, 0);
    return error;
  }
  return settle_old_name(folder, from, to);
}

// True when `error` is a link's refusal by a file system that has none (FAT,
// exFAT), not a failure of this one link.
bool takes_no_link(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS ||
         error == EMLINK || error == EXDEV;
}

}  // namespace

int rename_new_in(Folder *folder, const char *from, const char *to) {
  const int at = folder->descriptor;
#if defined(RENAME_NOREPLACE)
  if (renameat2(at, from, at, to, RENAME_NOREPLACE) == 0) return 0;
  // A file system that has no such rename says so; any other answer is final.
  if (errno != EINVAL && errno != ENOSYS) return errno;
#elif defined(RENAME_EXCL)
  if (renameatx_np(at, from, at, to, RENAME_EXCL) == 0) return 0;
  if (errno != EINVAL && !takes_no_link(errno)) return errno;
#endif
  // A link cannot take a name that is there; the old name then goes.
  if (linkat(at, from, at, to, 0) == 0) return settle_old_name(folder, from, to);
  return takes_no_link(errno) ? copy_new_in(folder, from, to) : errno;
}

int rename_in(Folder *folder, const char *from, const char *to) {
  return renameat(folder->descriptor, from, folder->descriptor, to) == 0 ? 0 : errno;
}

void remove_in(Folder *folder, const char *name) { unlinkat(folder->descriptor, name, 0); }

std::FILE *open_null_output() {
  // A stream in memory takes what nobody keeps without a call of the
  // system; emptied before each listing.
  static char *taken = nullptr;
  static std::size_t size = 0;
  return open_memstream(&taken, &size);
}

OutputKind output_kind(std::FILE *stream) {
  if (is_terminal(stream)) return OUTPUT_TERMINAL;
  struct stat status;
  struct stat null_device;
  if (fstat(fileno(stream), &status) != 0) return OUTPUT_OTHER;
  if (S_ISREG(status.st_mode)) return OUTPUT_FILE;
  if (S_ISCHR(status.st_mode) && stat("/dev/null", &null_device) == 0 &&
      status.st_rdev == null_device.st_rdev)
    return OUTPUT_FILE;
  return OUTPUT_OTHER;
}

int terminal_columns(std::FILE *stream) {
#if defined(TIOCGWINSZ)
  winsize size{};
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
#else
  // WASI has no call that asks a terminal's size.
  static_cast<void>(stream);
  return 0;
#endif
}

std::int64_t monotonic_milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace tolvane
