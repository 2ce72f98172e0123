// An image read through a small window.
#include "disk/window.h"

#include <cstring>

namespace tolvane {
namespace {

std::size_t read_through_window(void *context, std::int64_t offset, void *buffer, std::size_t size,
                                int *error) {
  ReadWindow &window = *static_cast<ReadWindow *>(context);
  const ImageReader &source = window.source;
  *error = 0;
  // Inside the bytes held, or up to the image's end where they reach it.
  const std::int64_t end = window.start + static_cast<std::int64_t>(window.length);
  if (offset >= window.start && offset <= end &&
      (offset + static_cast<std::int64_t>(size) <= end || window.to_end)) {
    const auto from = static_cast<std::size_t>(offset - window.start);
    const std::size_t taken = window.length - from < size ? window.length - from : size;
    std::memcpy(buffer, window.bytes + from, taken);
    return taken;
  }
  if (size > WINDOW_PAGE_SIZE) return source.read_at(source.context, offset, buffer, size, error);
  // Up to the end of the page that holds the last byte asked for: the bytes
  // a C stream's buffer would hold past the offset, and none of the page's
  // before it, which the walk has passed (it reads forward, from one side's
  // header through its entries). Copying less a call is what makes a page a
  // call cheaper than a block a call.
  const auto page = static_cast<std::int64_t>(WINDOW_PAGE_SIZE);
  const std::int64_t last = offset + static_cast<std::int64_t>(size == 0 ? 1 : size) - 1;
  const auto wanted = static_cast<std::size_t>((last / page + 1) * page - offset);
  int failed = 0;
  const std::size_t got = source.read_at(source.context, offset, window.bytes, wanted, &failed);
  window.start = offset;
  window.length = got;
  window.to_end = failed == 0 && got < wanted;
  if (got < size && failed != 0) {
    // The read failed within the bytes asked for: they are asked for alone,
    // so that what fails, and how, is the image's own.
    window.length = 0;
    return source.read_at(source.context, offset, buffer, size, error);
  }
  const std::size_t taken = got < size ? got : size;
  std::memcpy(buffer, window.bytes, taken);
  return taken;
}

}  // namespace

void start_window(ReadWindow &window, const ImageReader &source) {
  window.source = source;
  window.start = 0;
  window.length = 0;
  window.to_end = false;
}

ImageReader window_reader(ReadWindow &window) { return ImageReader{read_through_window, &window}; }

}  // namespace tolvane
