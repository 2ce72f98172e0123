// The hashes catalogues identify a dump by: the size, CRC32, MD5 and SHA-1
// of an image's disk (the bytes after its 16-byte header where it has one,
// else the whole file) and, for a headered image, the same of the file as it
// is. The only room that calls the hash libraries (zlib's CRC32, nettle's MD5
// and SHA-1).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace tolvane {

constexpr std::size_t MD5_SIZE = 16;
constexpr std::size_t SHA1_SIZE = 20;

// The four values of one run of bytes.
struct Digest {
  std::int64_t size;
  std::uint32_t crc32;
  std::uint8_t md5[MD5_SIZE];
  std::uint8_t sha1[SHA1_SIZE];
};

// What an image's bytes hash to.
struct ImageHashes {
  bool known;     // every byte was read and hashed
  bool headered;  // the disk is past a header: `file` is the whole file's
  Digest disk;
  Digest file;
};

// The hashing of one image's bytes, given in order from its first: one at
// a time, for the whole scan.
struct Hasher;

Hasher *make_hasher();
void free_hasher(Hasher *hasher);

// Starts over, for an image's first byte.
void restart(Hasher *hasher);

// Hashes the next `size` bytes of the image.
void feed(Hasher *hasher, const void *bytes, std::size_t size);

// The hashes of the bytes fed since restart(), which holds them all.
ImageHashes finish_hashes(Hasher *hasher);

// An image file read once, from its first byte to its `size`th, each byte
// hashed as it passes: the walk's reads are served from the last run of
// bytes read where they fall in it, read on to where they fall, and read
// from the file for the few that go back. Read by hashing_reader().
struct HashedRead {
  ImageReader source;
  std::int64_t size;
  Hasher *hasher;
  std::int64_t window_start;  // the first byte of the run held, from the file's start
  std::size_t window_length;  // how many it holds
  int error;                  // why reading on failed, or IMAGE_CHANGED; 0 while none did
};

// Starts reading the image of `source`, of `size` bytes, hashed by `hasher`.
void start_hashed_read(HashedRead &read, const ImageReader &source, std::int64_t size,
                       Hasher *hasher);

// The reader of the image started, which must outlive it.
ImageReader hashing_reader(HashedRead &read);

// Reads the bytes not read yet, to the image's end, and gives the hashes;
// unknown when a read failed (`read.error` says why).
ImageHashes finish_hashed_read(HashedRead &read);

// A digest's hashes as text: lower-case hexadecimal, as sha1sum prints
// them, the CRC32 in eight digits, as catalogues give it.
struct DigestText {
  char crc32[9];
  char md5[2 * MD5_SIZE + 1];
  char sha1[2 * SHA1_SIZE + 1];
};
DigestText digest_text(const Digest &digest);

}  // namespace tolvane
