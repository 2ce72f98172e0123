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
#include "disk/layout.h"
#include "platform/platform.h"

namespace tolvane {
namespace {

constexpr std::uint8_t HEADER_MAGIC[] = {'F', 'D', 'S', 0x1A};
constexpr std::size_t HEADER_SIDES_AT = 4;

// The image as the notes read it, from `start` on. The first read that fails
// (the medium, not the image's end) is kept: no note may be told from bytes
// that were not read.
struct Reader {
  ImageReader image;
  std::int64_t start;
  int error;              // the system's reason, 0 while every read went well
  std::int64_t error_at;  // where the failed read was, from the file's start
};

// Reads `size` bytes at `offset` (from the reader's start); false unless all
// of them came.
bool read_at(Reader &reader, std::int64_t offset, std::uint8_t *bytes, std::size_t size) {
  int error = 0;
  const std::size_t got =
      reader.image.read_at(reader.image.context, reader.start + offset, bytes, size, &error);
  if (got == size) return true;
  if (error == 0) return false;  // the image's end
  if (reader.error == 0) {
    reader.error = error;
    reader.error_at = reader.start + offset + static_cast<std::int64_t>(got);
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

// Adds one note of the case `note_case`, formatted.
TOLVANE_PRINTF_LIKE(3, 4)
// NOLINTNEXTLINE(cert-dcl50-cpp): C variadic, so that its formats are checked
void add(Notes &notes, NoteCase note_case, const char *format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  notes.kinds[notes.count] = note_case;
  std::vsnprintf(notes.text[notes.count++], NOTE_SIZE, format, arguments);
  va_end(arguments);
  notes.cases |= note_case;
}

// Room for what a cut side lost, in words.
constexpr std::size_t LOSS_SIZE = 80;

// What the bytes missing from a side cut short at `cut` (from its start)
// held, told by walking its blocks as far as its bytes go: its side header,
// a file header, the end of a file's data, files it announces, or none of
// these.
void tell_loss(Reader &reader, std::int64_t side, std::int64_t cut, char (&loss)[LOSS_SIZE]) {
  std::snprintf(loss, sizeof loss, "none of them a file's");
  std::uint8_t header[SIDE_HEADER_SIZE];
  if (cut < static_cast<std::int64_t>(SIDE_HEADER_SIZE)) {
    std::snprintf(loss, sizeof loss, "among them part of its side header");
    return;
  }
  if (!read_at(reader, side, header, sizeof header)) return;
  // A side whose file amount block is wrong announces no files to lose.
  if (header[SIDE_COUNT_BLOCK_CODE_AT] != FILE_COUNT_BLOCK_CODE) return;
  const unsigned count = decode_side_header(header).file_count;
  std::int64_t at = static_cast<std::int64_t>(SIDE_HEADER_SIZE);
  for (unsigned index = 0; index < count; ++index) {
    if (at >= cut) {
      std::snprintf(loss, sizeof loss, "among them %u of the files it announces", count - index);
      return;
    }
    std::uint8_t entry[FILE_ENTRY_HEAD_SIZE];
    if (at + static_cast<std::int64_t>(sizeof entry) > cut) {
      // Its code byte read, a header block begins there; else no file does.
      if (read_at(reader, side + at, entry, 1) && entry[0] == FILE_HEADER_BLOCK_CODE)
        std::snprintf(loss, sizeof loss, "among them a file header");
      return;
    }
    if (!read_at(reader, side + at, entry, sizeof entry)) return;
    // Blocks that are no file's end the files: the rest is filler, or damage.
    if (entry[FILE_BLOCK_CODE_AT] != FILE_HEADER_BLOCK_CODE ||
        entry[FILE_DATA_BLOCK_CODE_AT] != FILE_DATA_BLOCK_CODE)
      return;
    const FileHeader file = decode_file_header(entry);
    const std::int64_t end = at + static_cast<std::int64_t>(sizeof entry + file.data_size);
    if (end > cut) {
      std::snprintf(loss, sizeof loss, "among them the last %lld bytes of file %03u '%s'",
                    static_cast<long long>(end - cut), file.file_number, file.file_name);
      return;
    }
    at = end;
  }
}

// True when the bytes past the last whole side of the `size` bytes begin a
// side: the last side is cut short there.
bool last_side_cut(Reader &reader, std::int64_t size) {
  const std::int64_t remainder = size % SIDE_SIZE;
  std::uint8_t begins[DISK_SIGNATURE_SIZE];
  return remainder >= static_cast<std::int64_t>(DISK_SIGNATURE_SIZE) &&
         read_at(reader, size - remainder, begins, sizeof begins) &&
         std::memcmp(begins, DISK_SIGNATURE, sizeof begins) == 0;
}

// The notes that the bytes walked tell: what lies past the last whole side
// (a side cut short, and what it lost, or bytes appended), and a side that
// ends in the licence-screen trick.
void add_notes_from_bytes(Notes &notes, Reader &reader, const ImageOutcome &outcome) {
  const std::int64_t size = outcome.size;
  if (size % SIDE_SIZE != 0) {
    const std::int64_t last_side_end = size / SIDE_SIZE * SIDE_SIZE;
    const std::int64_t remainder = size - last_side_end;
    if (last_side_cut(reader, size)) {
      char loss[LOSS_SIZE];
      tell_loss(reader, last_side_end, remainder, loss);
      add(notes, CASE_CUT, "the last side is cut short, %lld bytes missing, %s%s",
          static_cast<long long>(SIDE_SIZE - remainder), loss, CUT_CURE);
    } else if (last_side_end == 0) {
      add(notes, CASE_NO_IMAGE, "no whole side, and its bytes do not begin one: not a disk image");
    } else {
      add(notes, CASE_APPENDED,
          "%lld bytes appended after the last side: no side is missing, list it as it is",
          static_cast<long long>(remainder));
    }
  }
  // The walk stopped at a file header whose code was wrong: when the side is
  // blank from there to its end, the side announced files it does not hold.
  if (outcome.status == EXIT_BAD_FILE_HEADER && outcome.failed_at >= 0) {
    const std::int64_t side_end = (outcome.failed_at / SIDE_SIZE + 1) * SIDE_SIZE;
    if (is_blank(reader, outcome.failed_at, side_end < size ? side_end : size))
      add(notes, CASE_TRICK,
          "the side announces more files than it holds and is blank after them: the "
          "licence-screen trick, not damage");
  }
}

// The sides that follow a header: the whole ones, and one cut short.
std::int64_t sides_after_header(Reader &reader, std::int64_t size) {
  return size / SIDE_SIZE + (last_side_cut(reader, size) ? 1 : 0);
}

}  // namespace

Front read_front(const ImageReader &image, std::int64_t size) {
  Front front{false, 0, 0};
  std::uint8_t bytes[HEADER_SIDES_AT + 1] = {};
  // A header is all of its 16 bytes: a shorter file is none, whatever it begins with.
  if (image.read_at == nullptr || size < HEADER_SIZE) return front;
  Reader reader{image, 0, 0, -1};
  if (read_at(reader, 0, bytes, sizeof bytes)) {
    front.headered = std::memcmp(bytes, HEADER_MAGIC, sizeof HEADER_MAGIC) == 0;
    front.sides = bytes[HEADER_SIDES_AT];
  }
  front.read_error = reader.error;
  return front;
}

int ends_in_cut_side(const ImageReader &image, std::int64_t start, std::int64_t size, bool *cut) {
  Reader reader{image, start, 0, -1};
  *cut = size > 0 && last_side_cut(reader, size);
  return reader.error;
}

const char HEADER_CURE[] = ", --fixed makes a copy without it";
const char CUT_CURE[] = ": --fixed makes a copy padded with zeros to whole sides";

Span span_from(const Front &front, std::int64_t size, bool past_header) {
  if (past_header && front.headered) return Span{front, HEADER_SIZE, size - HEADER_SIZE};
  return Span{front, 0, size};
}

Span span_of(const ImageReader &image, std::int64_t size, bool past_header) {
  return span_from(read_front(image, size), size, past_header);
}

void add_catalogue_notes(Notes &notes, const Catalogue &catalogue, const Identity &identity,
                         const ImageHashes &hashes, bool padded) {
  if (identity.count == 0) {
    add(notes, CASE_UNCATALOGUED, "not in the catalogue: none of its games has this disk");
    return;
  }
  if (hashes.headered && !identity.by_file)
    add(notes, CASE_HEADER, "%s",
        padded ? "the catalogue has this disk without its 16-byte header, its last side cut "
                 "short: a copy by --fixed is padded to whole sides, not the catalogue's file"
               : "the catalogue has this disk without its 16-byte header: --fixed makes the "
                 "catalogue's file");
  if (identity.misnamed)
    add(notes, CASE_MISNAMED, "the catalogue names it '%s'", rom_name(catalogue, identity.roms[0]));
}

const char READING_FAILED_NOTE[] =
    "reading failed: the medium is at fault, not the image; copy it off and scan the copy";

const char ARCHIVE_FAILED_NOTE[] =
    "reading failed: the archive is at fault, not the image; get a sound copy of the archive";

Notes find_notes(const ImageReader &image, const Front &front, const ImageOutcome &outcome) {
  Notes notes{};
  Reader reader{image, outcome.start, 0, -1};
  if (outcome.size == 0 && front.read_error == 0) {
    // Nothing to walk: an empty file, or a header with nothing after it.
    if (front.headered && outcome.start > 0 && front.sides != 0)
      add(notes, CASE_HEADER, "its 16-byte header's side count is %d, but 0 follow it",
          front.sides);
    add(notes, CASE_EMPTY,
        outcome.start > 0 ? "nothing after its 16-byte header: no side to list"
                          : "an empty file: no side to list");
  } else if (image.read_at != nullptr && outcome.size >= 0 && front.read_error == 0) {
    // (An image whose first bytes could not be read tells nothing more.)
    if (front.headered && outcome.start == 0) {
      // Walked from the first byte: the header is taken for a side's start.
      add(notes, CASE_HEADER, "a 16-byte header in front: -H lists the sides after it%s",
          HEADER_CURE);
    } else {
      if (front.headered) {
        const std::int64_t following = sides_after_header(reader, outcome.size);
        if (following != front.sides)
          add(notes, CASE_HEADER, "its 16-byte header's side count is %d, but %lld %s it",
              front.sides, static_cast<long long>(following),
              following == 1 ? "follows" : "follow");
      }
      add_notes_from_bytes(notes, reader, outcome);
    }
    if (reader.error != 0) {
      notes = Notes{};
      notes.read_error = reader.error;
      notes.read_error_at = reader.error_at;
    }
  }
  // A reason of the reader's own is an archive's fault, not the medium's.
  if (front.read_error < 0 || notes.read_error < 0)
    add(notes, CASE_UNREADABLE, "%s", ARCHIVE_FAILED_NOTE);
  else if (outcome.status == EXIT_READ_ERROR || notes.read_error != 0)
    add(notes, CASE_UNREADABLE, "%s", READING_FAILED_NOTE);
  return notes;
}

}  // namespace tolvane
