// The fixed copy of an image: its sides without the header in front, padded
// with zeros to whole sides when its last side is cut short.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/folders.h"
#include "common/platform.h"

namespace tolvane {

// The copy's own failure, beside the system's error numbers: the image
// ended before the bytes it was measured to hold (it changed meanwhile).
constexpr int IMAGE_CHANGED = -1;

// Writes the `size` bytes from `start` of the image of `image` to the new
// file `out`, then, when `pad`, zeros up to a whole number of sides. Returns
// 0; IMAGE_CHANGED when the image ended early; or the system's error number
// when reading it failed. A failed write is kept in `out`.
int write_fixed_copy(const ImageReader &image, std::int64_t start, std::int64_t size, bool pad,
                     NewFile &out);

// What a message says of a copy that `write_fixed_copy` failed to write.
const char *copy_failure(int error);

}  // namespace tolvane
