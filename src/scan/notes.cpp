// The notes of tolvane-scan: each case told from the image's own bytes.
//
// The words are tolvane-scan's interface, defined in its manual: scripts may
// match them, so each stays as it stands.
#include "scan/notes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/diagnostic.h"
#include "common/platform.h"
#include "disk/layout.h"

namespace tolvane {
namespace {

// The common header in front of published images: "FDS" and 0x1A, then the
// number of sides and zeros, 16 bytes in all.
constexpr std::uint8_t HEADER_MAGIC[] = {'F', 'D', 'S', 0x1A};

// Reads `size` bytes at `offset` of `image`; false unless all of them came.
bool read_at(std::FILE *image, std::int64_t offset, std::uint8_t *bytes, std::size_t size) {
  return seek_to(image, offset, SEEK_SET) == 0 && std::fread(bytes, 1, size, image) == size;
}

// True when the bytes from `from` up to `to` are all 0x00 or all 0xFF: what a
// side holds after its last file.
bool is_blank(std::FILE *image, std::int64_t from, std::int64_t to) {
  static std::uint8_t chunk[4096];
  if (from >= to || seek_to(image, from, SEEK_SET) != 0) return false;
  int fill = -1;  // the first byte's value, once read
  for (std::int64_t at = from; at < to;) {
    const std::int64_t left = to - at;
    const std::size_t size = left < static_cast<std::int64_t>(sizeof chunk)
                                 ? static_cast<std::size_t>(left)
                                 : sizeof chunk;
    if (std::fread(chunk, 1, size, image) != size) return false;
    if (fill < 0) fill = chunk[0];
    if (fill != 0x00 && fill != 0xFF) return false;
    for (std::size_t i = 0; i < size; ++i)
      if (chunk[i] != fill) return false;
    at += static_cast<std::int64_t>(size);
  }
  return true;
}

// Adds one note, formatted.
TOLVANE_PRINTF_LIKE(2, 3)
// NOLINTNEXTLINE(cert-dcl50-cpp): C variadic, so that its formats are checked
void add(Notes &notes, const char *format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(notes.text[notes.count++], NOTE_SIZE, format, arguments);
  va_end(arguments);
}

// The notes that the image's bytes tell: a header, or what lies past the last
// whole side; and a side that ends in the licence-screen trick.
void add_notes_from_bytes(Notes &notes, std::FILE *image, const ImageOutcome &outcome) {
  const std::int64_t size = outcome.size;
  std::uint8_t start[sizeof HEADER_MAGIC];
  if (size >= static_cast<std::int64_t>(sizeof start) && read_at(image, 0, start, sizeof start) &&
      std::memcmp(start, HEADER_MAGIC, sizeof start) == 0) {
    add(notes,
        "a 16-byte header in front: list a copy without its first 16 bytes, padded "
        "with zeros to whole sides");
  } else if (size % SIDE_SIZE != 0) {
    const std::int64_t last_side_end = size / SIDE_SIZE * SIDE_SIZE;
    const std::int64_t remainder = size - last_side_end;
    std::uint8_t begins[DISK_SIGNATURE_SIZE];
    if (remainder >= static_cast<std::int64_t>(DISK_SIGNATURE_SIZE) &&
        read_at(image, last_side_end, begins, sizeof begins) &&
        std::memcmp(begins, DISK_SIGNATURE, sizeof begins) == 0) {
      add(notes,
          "the last side is cut short, %lld bytes missing: pad a copy with zeros to whole "
          "sides to list it",
          static_cast<long long>(SIDE_SIZE - remainder));
    } else if (last_side_end == 0) {
      add(notes, "no whole side, and its bytes do not begin one: not a disk image");
    } else {
      add(notes, "%lld bytes appended after the last side: no side is missing, list it as it is",
          static_cast<long long>(remainder));
    }
  }
  // The walk stopped at a file header whose code was wrong: when the side is
  // blank from there to its end, the side announced files it does not hold.
  if (outcome.status == EXIT_BAD_FILE_HEADER && outcome.failed_at >= 0) {
    const std::int64_t side_end = (outcome.failed_at / SIDE_SIZE + 1) * SIDE_SIZE;
    if (is_blank(image, outcome.failed_at, side_end < size ? side_end : size))
      add(notes,
          "the side announces more files than it holds and is blank after them: the "
          "licence-screen trick, not damage");
  }
}

}  // namespace

Notes find_notes(const char *path, const ImageOutcome &outcome) {
  Notes notes{};
  if (outcome.size == 0) {
    add(notes, "an empty file: no side to list");
  } else if (outcome.size > 0) {
    std::FILE *const image = open_image(path);
    if (image != nullptr) {
      add_notes_from_bytes(notes, image, outcome);
      std::fclose(image);
    }
  }
  if (outcome.status == EXIT_READ_ERROR)
    add(notes,
        "reading failed: the medium is at fault, not the image; copy it off and scan the "
        "copy");
  return notes;
}

}  // namespace tolvane
