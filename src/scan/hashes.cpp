// The hashes of an image, and the one read of it that serves its walk and
// its hashes alike.
#include "scan/hashes.h"

#include <nettle/md5.h>
#include <nettle/sha1.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "scan/notes.h"
#include "scan/text.h"

namespace tolvane {

// The three hashes of one run of bytes as they go.
struct Running {
  std::int64_t size;
  uLong crc32;
  md5_ctx md5;
  sha1_ctx sha1;
};

struct Hasher {
  Running file;  // every byte
  Running disk;  // the bytes after the header, once the image is known to have one
  // The first bytes, held until there are enough of them to tell whether
  // they are a header (and the disk is not the file).
  std::uint8_t front[HEADER_SIZE];
  std::size_t front_length;
  bool told;      // the front told
  bool headered;  // and it is a header
};

namespace {

constexpr std::uint8_t HEADER_MAGIC[] = {'F', 'D', 'S', 0x1A};

void start(Running &running) {
  running.size = 0;
  running.crc32 = crc32(0L, Z_NULL, 0);
  md5_init(&running.md5);
  sha1_init(&running.sha1);
}

void add(Running &running, const std::uint8_t *bytes, std::size_t size) {
  running.size += static_cast<std::int64_t>(size);
  // zlib takes a length of its own unsigned type: a run at a time.
  for (std::size_t at = 0; at < size;) {
    const std::size_t part = size - at < (1u << 30u) ? size - at : (1u << 30u);
    running.crc32 = crc32(running.crc32, bytes + at, static_cast<uInt>(part));
    at += part;
  }
  md5_update(&running.md5, size, bytes);
  sha1_update(&running.sha1, size, bytes);
}

Digest end(Running &running) {
  Digest digest{};
  digest.size = running.size;
  digest.crc32 = static_cast<std::uint32_t>(running.crc32);
  md5_digest(&running.md5, MD5_SIZE, digest.md5);
  sha1_digest(&running.sha1, SHA1_SIZE, digest.sha1);
  return digest;
}

// Tells the front held: a header (all its bytes, beginning "FDS" and 0x1A)
// or none, and hashes what is held accordingly.
void tell_front(Hasher &hasher) {
  hasher.told = true;
  hasher.headered = hasher.front_length == sizeof hasher.front &&
                    std::memcmp(hasher.front, HEADER_MAGIC, sizeof HEADER_MAGIC) == 0;
  add(hasher.file, hasher.front, hasher.front_length);
}

// The hexadecimal of `size` bytes, lower-case, into `out`, which has room
// for 2 * size + 1.
void hexadecimal(const std::uint8_t *bytes, std::size_t size, char *out) {
  constexpr char DIGITS[] = "0123456789abcdef";
  for (std::size_t i = 0; i < size; ++i) {
    out[2 * i] = DIGITS[bytes[i] >> 4u];
    out[2 * i + 1] = DIGITS[bytes[i] & 15u];
  }
  out[2 * size] = '\0';
}

// The room each run of an image's bytes is read into: static, one image at
// a time; a typical image in one read.
std::uint8_t window[256 * 1024];

// Reads the next run of the image into the window, hashed; false at the
// image's end, or when the read failed (`read.error` says why).
bool read_on(HashedRead &read) {
  const std::int64_t next = read.window_start + static_cast<std::int64_t>(read.window_length);
  if (read.error != 0 || next >= read.size) return false;
  const std::int64_t left = read.size - next;
  const std::size_t wanted = left < static_cast<std::int64_t>(sizeof window)
                                 ? static_cast<std::size_t>(left)
                                 : sizeof window;
  int error = 0;
  const std::size_t got = read.source.read_at(read.source.context, next, window, wanted, &error);
  if (got > 0) feed(read.hasher, window, got);
  read.window_start = next;
  read.window_length = got;
  if (got < wanted) read.error = error != 0 ? error : IMAGE_CHANGED;
  return got > 0;
}

std::size_t read_hashed_at(void *context, std::int64_t offset, void *buffer, std::size_t size,
                           int *error) {
  HashedRead &read = *static_cast<HashedRead *>(context);
  auto *const into = static_cast<std::uint8_t *>(buffer);
  std::size_t copied = 0;
  while (copied < size && offset >= read.window_start) {
    const std::int64_t at = offset + static_cast<std::int64_t>(copied);
    const std::int64_t window_end =
        read.window_start + static_cast<std::int64_t>(read.window_length);
    if (at < window_end) {
      const auto from = static_cast<std::size_t>(at - read.window_start);
      std::size_t taken = read.window_length - from;
      if (taken > size - copied) taken = size - copied;
      std::memcpy(into + copied, window + from, taken);
      copied += taken;
    } else if (!read_on(read)) {
      break;
    }
  }
  if (copied == size) {
    *error = 0;
    return size;
  }
  // Before the window, past the image's measured end, or where reading on
  // failed: the file itself answers, as it would with no hashing.
  const std::int64_t at = offset + static_cast<std::int64_t>(copied);
  return copied + read.source.read_at(read.source.context, at, into + copied, size - copied, error);
}

}  // namespace

Hasher *make_hasher() {
  auto *const hasher = static_cast<Hasher *>(std::calloc(1, sizeof(Hasher)));
  if (hasher == nullptr) out_of_memory();
  restart(hasher);
  return hasher;
}

void free_hasher(Hasher *hasher) { std::free(hasher); }

void restart(Hasher *hasher) {
  start(hasher->file);
  start(hasher->disk);
  hasher->front_length = 0;
  hasher->told = false;
  hasher->headered = false;
}

void feed(Hasher *hasher, const void *bytes, std::size_t size) {
  const auto *data = static_cast<const std::uint8_t *>(bytes);
  if (!hasher->told) {
    const std::size_t wanted = sizeof hasher->front - hasher->front_length;
    const std::size_t taken = wanted < size ? wanted : size;
    std::memcpy(hasher->front + hasher->front_length, data, taken);
    hasher->front_length += taken;
    data += taken;
    size -= taken;
    if (hasher->front_length < sizeof hasher->front) return;
    tell_front(*hasher);
  }
  add(hasher->file, data, size);
  // Only a headered image's disk is hashed apart: else it is the file.
  if (hasher->headered) add(hasher->disk, data, size);
}

ImageHashes finish_hashes(Hasher *hasher) {
  if (!hasher->told) tell_front(*hasher);
  ImageHashes hashes{};
  hashes.known = true;
  hashes.headered = hasher->headered;
  hashes.file = end(hasher->file);
  hashes.disk = hasher->headered ? end(hasher->disk) : hashes.file;
  return hashes;
}

void start_hashed_read(HashedRead &read, const ImageReader &source, std::int64_t size,
                       Hasher *hasher) {
  read = HashedRead{source, size, hasher, 0, 0, 0};
  restart(hasher);
}

ImageReader hashing_reader(HashedRead &read) { return ImageReader{read_hashed_at, &read}; }

ImageHashes finish_hashed_read(HashedRead &read) {
  while (read_on(read)) {
  }
  if (read.error != 0) return ImageHashes{};
  return finish_hashes(read.hasher);
}

DigestText digest_text(const Digest &digest) {
  DigestText text{};
  const std::uint8_t crc[4] = {static_cast<std::uint8_t>(digest.crc32 >> 24u),
                               static_cast<std::uint8_t>(digest.crc32 >> 16u),
                               static_cast<std::uint8_t>(digest.crc32 >> 8u),
                               static_cast<std::uint8_t>(digest.crc32)};
  hexadecimal(crc, sizeof crc, text.crc32);
  hexadecimal(digest.md5, MD5_SIZE, text.md5);
  hexadecimal(digest.sha1, SHA1_SIZE, text.sha1);
  return text;
}

}  // namespace tolvane
