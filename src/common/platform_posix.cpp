// The operating-system calls of the programs on POSIX systems: Linux, macOS,
// the BSDs.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/platform.h"
#include "common/posix.h"

#if defined(__APPLE__)
#include <mach-o/dyld.h>

#include <climits>
#elif defined(__FreeBSD__)
#include <sys/sysctl.h>
#endif

namespace tolvane {

bool is_path_separator(char c) { return c == '/'; }

std::FILE *image_stream(int descriptor) {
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

std::FILE *open_image(const char *path) { return image_stream(open(path, IMAGE_OPEN_FLAGS)); }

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

bool write_console(std::FILE * /*stream*/, const char * /*text*/, std::size_t /*length*/) {
  return false;  // no console of Windows' here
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

}  // namespace tolvane
