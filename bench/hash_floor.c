/* The floor of a scan's hashes: each file named on the command line read
   once, whole, with one read, and its size, CRC32 (zlib), MD5 and SHA-1
   (nettle) printed as tolvane-scan --hashes prints them; nothing else.
   Exits 1 when one could not be read. */
#include <fcntl.h>
#include <nettle/md5.h>
#include <nettle/sha1.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

static void print_hex(const uint8_t *bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) printf("%02x", bytes[i]);
}

int main(int argc, char **argv) {
  uint8_t *buffer = NULL;
  size_t room = 0;
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    const int file = open(argv[i], O_RDONLY);
    struct stat status;
    if (file < 0 || fstat(file, &status) != 0) {
      perror(argv[i]);
      failed = 1;
      if (file >= 0) close(file);
      continue;
    }
    const size_t size = (size_t)status.st_size;
    if (size > room) {
      buffer = realloc(buffer, size);
      room = size;
      if (buffer == NULL) return 1;
    }
    if (read(file, buffer, size) != (ssize_t)size) failed = 1;
    close(file);
    struct md5_ctx md5;
    struct sha1_ctx sha1;
    uint8_t md5_digest_bytes[MD5_DIGEST_SIZE];
    uint8_t sha1_digest_bytes[SHA1_DIGEST_SIZE];
    md5_init(&md5);
    md5_update(&md5, size, buffer);
    md5_digest(&md5, sizeof md5_digest_bytes, md5_digest_bytes);
    sha1_init(&sha1);
    sha1_update(&sha1, size, buffer);
    sha1_digest(&sha1, sizeof sha1_digest_bytes, sha1_digest_bytes);
    const unsigned long crc = crc32(crc32(0L, Z_NULL, 0), buffer, (uInt)size);
    printf("%s: disk size %zu crc32 %08lx md5 ", argv[i], size, crc);
    print_hex(md5_digest_bytes, sizeof md5_digest_bytes);
    printf(" sha1 ");
    print_hex(sha1_digest_bytes, sizeof sha1_digest_bytes);
    printf("\n");
  }
  free(buffer);
  return failed;
}
