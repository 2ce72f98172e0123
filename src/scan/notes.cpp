// The notes of tolvane-scan: each case told from the image's own bytes.
//
// The words are tolvane-scan's interface, defined in its manual: scripts may
// match them, so each stays as it stands.
#include "scan/notes.h"

#include <cerrno>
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

// The image as the notes read it. The first read that fails (the medium, not
// the image's end) is kept: no note may be told from bytes that were not read.
struct Reader {
  std::FILE *image;
  int error;              // the system's reason, 0 while every read went well
  std::int64_t error_at;  // where the failed read was
};

// Reads `size` bytes at `offset` of the image; false unless all of them came.
bool read_at(Reader &reader, std::int64_t offset, std::uint8_t *bytes, std::size_t size) {
  errno = 0;
  std::size_t got = 0;
  if (seek_to(reader.image, offset, SEEK_SET) == 0) {
    errno = 0;
    got = std::fread(bytes, 1, size, reader.image);
    if (got == size) return true;
    if (!std::ferror(reader.image)) return false;  // the image's end
  }
  if (reader.error == 0) {
    reader.error = errno != 0 ? errno : EIO;
    reader.error_at = offset + static_cast<std::int64_t>(got);
  }
  return false;
}

// True when the bytes from `from` up to `to` are all 0x00 or all 0xFF: what a
// side holds after its last file.
bool is_blank(Reader &reader, std::int64_t from, std::int64_t to) {
  static std::uint8_t chunk[4096];
  if (from >= to) return false;
  int fill = -1;  // the first byte's value, once read
  for (std::int64_t at = from; at < to;) {
    const std::int64_t left = to - at;
    const std::size_t size = left < static_cast<std::int64_t>(sizeof chunk)
                                 ? static_cast<std::size_t>(left)
                                 : sizeof chunk;
    if (!read_at(reader, at, chunk, size)) return false;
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
void add_notes_from_bytes(Notes &notes, Reader &reader, const ImageOutcome &outcome) {
  const std::int64_t size = outcome.size;
  std::uint8_t start[sizeof HEADER_MAGIC];
  if (size >= static_cast<std::int64_t>(sizeof start) && read_at(reader, 0, start, sizeof start) &&
      std::memcmp(start, HEADER_MAGIC, sizeof start) == 0) {
    add(notes,
        "a 16-byte header in front: list a copy without its first 16 bytes, padded "
        "with zeros to whole sides");
  } else if (size % SIDE_SIZE != 0) {
    const std::int64_t last_side_end = size / SIDE_SIZE * SIDE_SIZE;
    const std::int64_t remainder = size - last_side_end;
    std::uint8_t begins[DISK_SIGNATURE_SIZE];
    if (remainder >= static_cast<std::int64_t>(DISK_SIGNATURE_SIZE) &&
        read_at(reader, last_side_end, begins, sizeof begins) &&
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
    if (is_blank(reader, outcome.failed_at, side_end < size ? side_end : size))
      add(notes,
          "the side announces more files than it holds and is blank after them: the "
          "licence-screen trick, not damage");
  }
}

}  // namespace

const char READING_FAILED_NOTE[] =
    "reading failed: the medium is at fault, not the image; copy it off and scan the copy";

Notes find_notes(std::FILE *image, const ImageOutcome &outcome) {
  Notes notes{};
  if (outcome.size == 0) {
    add(notes, "an empty file: no side to list");
  } else if (outcome.size > 0 && image != nullptr) {
    Reader reader{image, 0, -1};
    add_notes_from_bytes(notes, reader, outcome);
    if (reader.error != 0) {
      notes = Notes{};
      notes.read_error = reader.error;
      notes.read_error_at = reader.error_at;
    }
  }
  if (outcome.status == EXIT_READ_ERROR || notes.read_error != 0)
    add(notes, "%s", READING_FAILED_NOTE);
  return notes;
}

}  // namespace tolvane
