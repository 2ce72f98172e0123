// Stdio streams over memory whose reads, seeks or writes fail at a chosen point.
#include "support/faulty_stream.h"

#include <cerrno>
#include <cstring>

#if defined(__GLIBC__) || defined(__APPLE__) || defined(__FreeBSD__)
#define TOLVANE_HAS_COOKIE_STREAMS 1
#include <sys/types.h>
#else
#define TOLVANE_HAS_COOKIE_STREAMS 0
#endif

namespace tolvane::testing {
namespace {

#if TOLVANE_HAS_COOKIE_STREAMS
// The size of a file's stdio buffer. The buffer is the stream's own: the C
// library may ignore a size given without one.
constexpr std::size_t BLOCK = 4096;

bool fails_seeks(Fault fault) {
  return fault == Fault::SEEK_ERROR || fault == Fault::SILENT_SEEK_ERROR;
}

// A failing call's errno: EIO, unless the fault gives no reason.
void set_reason(Fault fault) {
  if (fault != Fault::SILENT_READ_ERROR && fault != Fault::SILENT_SEEK_ERROR) errno = EIO;
}

struct Medium {
  const std::uint8_t *bytes;
  std::size_t size;
  std::size_t fault_at;
  Fault fault;
  std::size_t *reads;
  std::int64_t position = 0;
  char buffer[BLOCK] = {};
};

// One read at the medium's position, the way read(2) answers for a disk with
// a bad sector: the bytes before the fault, then the fault itself.
long read_medium(Medium &medium, char *buffer, std::size_t room) {
  if (medium.reads != nullptr) ++*medium.reads;
  const auto size = static_cast<std::int64_t>(medium.size);
  if (medium.position >= size) return 0;
  auto at = static_cast<std::size_t>(medium.position);
  if (!fails_seeks(medium.fault) && at >= medium.fault_at) {
    if (medium.fault == Fault::END) return 0;
    set_reason(medium.fault);
    return -1;
  }
  std::size_t count = medium.size - at;
  if (!fails_seeks(medium.fault) && medium.fault_at - at < count) count = medium.fault_at - at;
  if (room < count) count = room;
  std::memcpy(buffer, medium.bytes + at, count);
  medium.position += static_cast<std::int64_t>(count);
  return static_cast<long>(count);
}

// Seeks as lseek does: anywhere from the start on, past the end too; with a
// seek fault, nowhere from the fault on.
bool seek_medium(Medium &medium, std::int64_t &offset, int whence) {
  std::int64_t base = 0;
  if (whence == SEEK_CUR) base = medium.position;
  if (whence == SEEK_END) base = static_cast<std::int64_t>(medium.size);
  if (base + offset < 0) {
    errno = EINVAL;
    return false;
  }
  if (fails_seeks(medium.fault) && medium.fault_at != NO_FAULT &&
      base + offset >= static_cast<std::int64_t>(medium.fault_at)) {
    set_reason(medium.fault);
    return false;
  }
  medium.position = base + offset;
  offset = medium.position;
  return true;
}

// Takes `good_writes` writes whole, then fails the next one, and every one
// after it too unless it `fails_once`; what it takes after the failure is
// counted in `taken_after`.
struct Output {
  std::size_t good_writes;
  bool fails_once = false;
  std::size_t *taken_after = nullptr;
  bool failed = false;
  char buffer[BLOCK] = {};
};

long write_output(Output &output, std::size_t size) {
  if (output.good_writes > 0) {
    --output.good_writes;
    return static_cast<long>(size);
  }
  if (output.failed && output.fails_once) {
    *output.taken_after += size;
    return static_cast<long>(size);
  }
  output.failed = true;
  errno = output.fails_once ? EIO : EPIPE;
  return -1;
}

#if defined(__GLIBC__)
ssize_t cookie_read(void *cookie, char *buffer, size_t room) {
  return read_medium(*static_cast<Medium *>(cookie), buffer, room);
}
int cookie_seek(void *cookie, off64_t *offset, int whence) {
  std::int64_t position = *offset;
  if (!seek_medium(*static_cast<Medium *>(cookie), position, whence)) return -1;
  *offset = position;
  return 0;
}
ssize_t cookie_write(void *cookie, const char * /*text*/, size_t size) {
  return write_output(*static_cast<Output *>(cookie), size);
}
#else
int cookie_read(void *cookie, char *buffer, int room) {
  return static_cast<int>(
      read_medium(*static_cast<Medium *>(cookie), buffer, static_cast<std::size_t>(room)));
}
fpos_t cookie_seek(void *cookie, fpos_t offset, int whence) {
  std::int64_t position = offset;
  if (!seek_medium(*static_cast<Medium *>(cookie), position, whence)) return -1;
  return position;
}
int cookie_write(void *cookie, const char * /*text*/, int size) {
  return static_cast<int>(
      write_output(*static_cast<Output *>(cookie), static_cast<std::size_t>(size)));
}
#endif
template <typename T>
int cookie_close(void *cookie) {
  delete static_cast<T *>(cookie);
  return 0;
}

// A stdio stream over `cookie` (a Medium or an Output, which it then owns)
// with the functions given, null for what the stream does not do, and a
// file's buffer: the cookie's own, so that data moves 4 KiB at a time and an
// entry can straddle two blocks.
template <typename Cookie>
std::FILE *open_cookie_stream(Cookie *cookie, const char *mode, decltype(&cookie_read) read,
                              decltype(&cookie_write) write, decltype(&cookie_seek) seek) {
#if defined(__GLIBC__)
  cookie_io_functions_t functions{};
  functions.read = read;
  functions.write = write;
  functions.seek = seek;
  functions.close = cookie_close<Cookie>;
  std::FILE *stream = fopencookie(cookie, mode, functions);
#else
  (void)mode;  // funopen's streams read and write as their functions allow
  std::FILE *stream = funopen(cookie, read, write, seek, cookie_close<Cookie>);
#endif
  if (stream == nullptr) {
    delete cookie;
    return nullptr;
  }
  std::setvbuf(stream, cookie->buffer, _IOFBF, sizeof cookie->buffer);
  return stream;
}
#endif

}  // namespace

bool faulty_streams_supported() { return TOLVANE_HAS_COOKIE_STREAMS != 0; }

// The stream counts its reads into `reads`.
std::FILE *open_faulty_stream(const std::vector<std::uint8_t> &bytes, std::size_t fault_at,
                              Fault fault,
                              std::size_t *reads) {  // NOLINT(readability-non-const-parameter)
#if TOLVANE_HAS_COOKIE_STREAMS
  return open_cookie_stream(new Medium{bytes.data(), bytes.size(), fault_at, fault, reads}, "rb",
                            cookie_read, nullptr, cookie_seek);
#else
  (void)bytes;
  (void)fault_at;
  (void)fault;
  (void)reads;
  return nullptr;
#endif
}

std::FILE *open_vanishing_output(std::size_t good_writes) {
#if TOLVANE_HAS_COOKIE_STREAMS
  return open_cookie_stream(new Output{good_writes}, "wb", nullptr, cookie_write, nullptr);
#else
  (void)good_writes;
  return nullptr;
#endif
}

// The stream adds to `taken_after`.
std::FILE *open_flaky_output(std::size_t good_writes,
                             std::size_t *taken_after) {  // NOLINT(readability-non-const-parameter)
#if TOLVANE_HAS_COOKIE_STREAMS
  return open_cookie_stream(new Output{good_writes, true, taken_after}, "wb", nullptr, cookie_write,
                            nullptr);
#else
  (void)good_writes;
  (void)taken_after;
  return nullptr;
#endif
}

namespace {

std::size_t read_stream(void *context, std::int64_t offset, void *buffer, std::size_t size,
                        int *error) {
  auto *const stream = static_cast<std::FILE *>(context);
  *error = 0;
  errno = 0;
#if defined(_WIN32)
  const bool sought = _fseeki64(stream, offset, SEEK_SET) == 0;
#else
  const bool sought = fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
  if (!sought) {
    *error = errno != 0 ? errno : EIO;
    return 0;
  }
  errno = 0;
  const std::size_t got = std::fread(buffer, 1, size, stream);
  if (got < size && std::ferror(stream)) {
    *error = errno != 0 ? errno : EIO;
    std::clearerr(stream);
  }
  return got;
}

}  // namespace

ImageReader stream_reader(std::FILE *stream) { return ImageReader{read_stream, stream}; }

}  // namespace tolvane::testing
