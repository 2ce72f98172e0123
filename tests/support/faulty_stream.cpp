// A stdio stream over memory whose reads fail or end at a chosen byte.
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
struct Medium {
  std::vector<std::uint8_t> bytes;
  std::size_t fault_at;
  Fault fault;
  std::int64_t position = 0;
};

// One read at the medium's position, the way read(2) answers for a disk with
// a bad sector: the bytes before the fault, then the fault itself.
long read_medium(Medium &medium, char *buffer, std::size_t room) {
  const auto size = static_cast<std::int64_t>(medium.bytes.size());
  if (medium.position >= size) return 0;
  auto at = static_cast<std::size_t>(medium.position);
  if (at >= medium.fault_at) {
    if (medium.fault == Fault::END) return 0;
    errno = EIO;
    return -1;
  }
  std::size_t count = medium.bytes.size() - at;
  if (medium.fault_at - at < count) count = medium.fault_at - at;
  if (room < count) count = room;
  std::memcpy(buffer, medium.bytes.data() + at, count);
  medium.position += static_cast<std::int64_t>(count);
  return static_cast<long>(count);
}

// Seeks as lseek does: anywhere from the start on, past the end too.
bool seek_medium(Medium &medium, std::int64_t &offset, int whence) {
  std::int64_t base = 0;
  if (whence == SEEK_CUR) base = medium.position;
  if (whence == SEEK_END) base = static_cast<std::int64_t>(medium.bytes.size());
  if (base + offset < 0) {
    errno = EINVAL;
    return false;
  }
  medium.position = base + offset;
  offset = medium.position;
  return true;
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
#endif
int cookie_close(void *cookie) {
  delete static_cast<Medium *>(cookie);
  return 0;
}
#endif

}  // namespace

bool faulty_streams_supported() { return TOLVANE_HAS_COOKIE_STREAMS != 0; }

std::FILE *open_faulty_stream(const std::vector<std::uint8_t> &bytes, std::size_t fault_at,
                              Fault fault) {
#if TOLVANE_HAS_COOKIE_STREAMS
  auto *medium = new Medium{bytes, fault_at, fault};
#if defined(__GLIBC__)
  cookie_io_functions_t functions{};
  functions.read = cookie_read;
  functions.seek = cookie_seek;
  functions.close = cookie_close;
  std::FILE *stream = fopencookie(medium, "rb", functions);
#else
  std::FILE *stream = funopen(medium, cookie_read, nullptr, cookie_seek, cookie_close);
#endif
  if (stream == nullptr) {
    delete medium;
    return nullptr;
  }
  // A file's buffer: reads come in blocks of 4 KiB, so an entry can straddle
  // two of them.
  std::setvbuf(stream, nullptr, _IOFBF, 4096);
  return stream;
#else
  (void)bytes;
  (void)fault_at;
  (void)fault;
  return nullptr;
#endif
}

}  // namespace tolvane::testing
