// The fixed copy of an image, written from the bytes it holds.
#include "scan/fixed.h"

#include <cstring>

#include "disk/layout.h"

namespace tolvane {
namespace {

// Static room for copying an image, and zeros to pad it with: no stack frame
// holds them.
unsigned char copy_room[64 * 1024];
const unsigned char ZEROS[4096] = {};

}  // namespace

int write_fixed_copy(const ImageReader &image, std::int64_t start, std::int64_t size, bool pad,
                     NewFile &out) {
  for (std::int64_t at = start, left = size; left > 0;) {
    const std::size_t wanted = left < static_cast<std::int64_t>(sizeof copy_room)
                                   ? static_cast<std::size_t>(left)
                                   : sizeof copy_room;
    int error = 0;
    if (image.read_at(image.context, at, copy_room, wanted, &error) != wanted)
      return error != 0 ? error : IMAGE_CHANGED;
    at += static_cast<std::int64_t>(wanted);
    write_new_file(out, copy_room, wanted);
    left -= static_cast<std::int64_t>(wanted);
  }
  if (pad) {
    // A side's start is there, not bytes appended: the rest of that side.
    for (std::int64_t left = SIDE_SIZE - size % SIDE_SIZE; left > 0;) {
      const std::size_t chunk = left < static_cast<std::int64_t>(sizeof ZEROS)
                                    ? static_cast<std::size_t>(left)
                                    : sizeof ZEROS;
      write_new_file(out, ZEROS, chunk);
      left -= static_cast<std::int64_t>(chunk);
    }
  }
  return 0;
}

const char *copy_failure(int error) {
  return error == IMAGE_CHANGED ? "the image changed during the copy" : std::strerror(error);
}

}  // namespace tolvane
