// The fixed copy of an image, written from the bytes it holds.
#include "scan/fixed.h"

#include <cerrno>
#include <cstring>

#include "common/platform.h"
#include "disk/layout.h"

namespace tolvane {
namespace {

// Static room for copying an image, and zeros to pad it with: no stack frame
// holds them.
unsigned char copy_room[64 * 1024];
const unsigned char ZEROS[4096] = {};

}  // namespace

int write_fixed_copy(std::FILE *image, std::int64_t start, std::int64_t size, bool pad,
                     std::FILE *out) {
  errno = 0;
  if (seek_to(image, start, SEEK_SET) != 0) return errno != 0 ? errno : EIO;
  for (std::int64_t left = size; left > 0;) {
    const std::size_t wanted = left < static_cast<std::int64_t>(sizeof copy_room)
                                   ? static_cast<std::size_t>(left)
                                   : sizeof copy_room;
    errno = 0;
    if (std::fread(copy_room, 1, wanted, image) != wanted) {
      if (std::ferror(image)) return errno != 0 ? errno : EIO;
      return IMAGE_CHANGED;
    }
    std::fwrite(copy_room, 1, wanted, out);
    left -= static_cast<std::int64_t>(wanted);
  }
  if (pad) {
    // A side's start is there, not bytes appended: the rest of that side.
    for (std::int64_t left = SIDE_SIZE - size % SIDE_SIZE; left > 0;) {
      const std::size_t chunk = left < static_cast<std::int64_t>(sizeof ZEROS)
                                    ? static_cast<std::size_t>(left)
                                    : sizeof ZEROS;
      std::fwrite(ZEROS, 1, chunk, out);
      left -= static_cast<std::int64_t>(chunk);
    }
  }
  return 0;
}

const char *copy_failure(int error) {
  return error == IMAGE_CHANGED ? "the image changed during the copy" : std::strerror(error);
}

}  // namespace tolvane
