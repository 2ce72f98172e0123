// An image read through a small window: a read that falls outside the bytes
// held reads from its offset to the end of the page (4 KiB of the file) that
// holds its last byte, with one call, and the reads after it that fall
// inside are served from memory. The walk reads a few bytes at each block,
// most of them close together, so one call serves several blocks, as a C
// stream's buffer would, without a seek or a second copy of the image. A
// read the window cannot serve as the image itself would (past a failed
// read, or larger than a page) goes to the image as it is, so that every
// byte, short read and error is the image's own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace tolvane {

// A page of the file, as the system caches it and a C stream buffers it: a
// read of at most a page goes through the window, a larger one to the image.
constexpr std::size_t WINDOW_PAGE_SIZE = 4096;

struct ReadWindow {
  ImageReader source;
  std::int64_t start;  // where the bytes held begin in the image
  std::size_t length;  // how many are held
  bool to_end;         // they run to the image's end: nothing lies past them
  // A read of a page that starts inside one page ends inside the next.
  std::uint8_t bytes[2 * WINDOW_PAGE_SIZE];
};

// Starts reading `source` through `window`, which holds nothing yet.
void start_window(ReadWindow &window, const ImageReader &source);

// The reader through `window`, which must outlive it.
ImageReader window_reader(ReadWindow &window);

}  // namespace tolvane
