// The operating-system calls of the programs on POSIX systems: Linux, macOS,
// the BSDs.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix.h"

#if defined(__APPLE__)
#include <mach-o/dyld.h>

#include <climits>
#elif defined(__FreeBSD__)
#include <sys/sysctl.h>
#endif

namespace tolvane {

bool is_path_separator(char c) { return c == '/'; }

bool take_image(int descriptor, ImageFile &image) {
  image = ImageFile{};
  if (descriptor < 0) return false;
  struct stat status;
  if (fstat(descriptor, &status) != 0) {
    close(descriptor);
    return false;
  }
  image.descriptor = descriptor;
  image.identity = identity_from(status);
  // A regular file never waits, whatever its flags: it is measured and read
  // as it is.
  if (S_ISREG(status.st_mode)) {
    image.size = status.st_size;
    return true;
  }
  if (S_ISDIR(status.st_mode)) return true;
  // Devices: /dev/null seeks to 0 and is an empty image; a pipe, FIFO or
  // terminal refuses the seek and is no image at all. A device is read as
  // any stream is, waiting for its data.
  const off_t end = lseek(descriptor, 0, SEEK_END);
  const int flags = end >= 0 ? fcntl(descriptor, F_GETFL) : -1;
  if (flags >= 0 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0) image.size = end;
  return true;
}

bool open_image(const char *path, ImageFile &image) {
  return take_image(open(path, IMAGE_OPEN_FLAGS), image);
}

void close_image(ImageFile &image) {
  if (image.descriptor >= 0) close(image.descriptor);
  image = ImageFile{};
}

namespace {

std::size_t read_descriptor(void *context, std::int64_t offset, void *buffer, std::size_t size,
                            int *error) {
  const int descriptor = static_cast<ImageFile *>(context)->descriptor;
  auto *const bytes = static_cast<unsigned char *>(buffer);
  std::size_t got = 0;
  *error = 0;
  // A read cut off by a signal is tried again; a short one goes on from where
  // it stopped, until the image's end.
  while (got < size) {
    errno = 0;
    const ssize_t read = pread(descriptor, bytes + got, size - got,
                               static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) {
      *error = errno != 0 ? errno : EIO;
      break;
    }
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  return got;
}

}  // namespace

ImageReader reader_of(ImageFile &image) { return ImageReader{read_descriptor, &image}; }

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
