// Archives read through libarchive, from the scan's own reads of the file:
// zip and 7z alone, nothing written. The library reads entries one after
// the other in the archive's order; the walk takes them in the order of
// their names, so an entry behind the one read last is reached by opening
// the archive again.
#include "scan/archives.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "common/array.h"
#include "scan/text.h"

namespace tolvane {
namespace {

// How much of the archive's file one read takes, and how much of an entry
// one read of the library's gives.
constexpr std::size_t BLOCK_SIZE = std::size_t{64} * 1024;

// An entry of at most this many bytes is held whole once read, and served
// from memory; a larger one is read again, from its start, for each read that
// goes back (an image's walk reads forward), so that memory stays that of a
// small image whatever an entry holds or claims.
constexpr std::int64_t HELD_AT_MOST = std::int64_t{1} << 20;

// The archive's file, as the library reads it.
struct Source {
  ImageFile file;
  ImageReader reader;
  std::int64_t at;
  int error;  // the system's reason for the last read that failed, else 0
  std::uint8_t block[BLOCK_SIZE];
};

}  // namespace

struct Archive {
  Source source;
  struct archive *reading;
  // The entry whose header was read last: -1 for none, INT64_MAX past the last.
  std::int64_t header_index;
  bool data_read;  // some of that entry's bytes were read
  ArchiveEntry *entries;
  std::size_t count;
  std::size_t room;
  // The entry read last, its bytes in the scan's one room (entry_room): held
  // whole, or the last block read of them (its window) when it is too large
  // to hold.
  const ArchiveEntry *entry;
  std::int64_t size;
  bool held;
  ImageHashes hashes;  // when entries are hashed
  std::int64_t window_start;
  std::size_t window_length;
  bool streaming;  // the library's reader is on the entry, at the window's end
  // The entry read as the table of contents was (-1 when none, or no more):
  // its fault, or 0 with its bytes as the entry read last.
  std::int64_t read_ahead;
  int read_ahead_fault;
};

namespace {

la_ssize_t read_block(struct archive *reading, void *data, const void **block) {
  Source &source = *static_cast<Source *>(data);
  int error = 0;
  const std::size_t got =
      source.reader.read_at(source.reader.context, source.at, source.block, BLOCK_SIZE, &error);
  if (error != 0) {
    source.error = error;
    archive_set_error(reading, error, "%s", std::strerror(error));
    return -1;
  }
  source.at += static_cast<std::int64_t>(got);
  *block = source.block;
  return static_cast<la_ssize_t>(got);
}

la_int64_t seek_to(struct archive *, void *data, la_int64_t offset, int whence) {
  Source &source = *static_cast<Source *>(data);
  const std::int64_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? source.at
                                                 : source.file.size;
  if (offset < -base) return ARCHIVE_FATAL;
  source.at = base + offset;
  return source.at;
}

la_int64_t skip_by(struct archive *, void *data, la_int64_t request) {
  Source &source = *static_cast<Source *>(data);
  source.at += request;
  return request;
}

// Says why the library stopped, in `reason`: the system's reason, the
// library's, or else `otherwise`.
void say_why(Archive &archive, Text &reason, const char *otherwise) {
  cut(reason, 0);
  if (archive.source.error != 0) {
    append(reason, std::strerror(archive.source.error));
  } else if (archive_errno(archive.reading) == ENOMEM) {
    out_of_memory();
  } else {
    const char *const said = archive_error_string(archive.reading);
    append(reason, said != nullptr ? said : otherwise);
  }
}

// True when `text` holds any of `words`.
bool holds_any(const char *text, std::initializer_list<const char *> words) {
  for (const char *word : words)
    if (std::strstr(text, word) != nullptr) return true;
  return false;
}

// Why the library could not give an entry's bytes: the system's reason when
// a read of the file failed, else the library's, sorted into the reasons the
// scan says.
int fault_of(Archive &archive) {
  if (archive.source.error != 0) return archive.source.error;
  // The library's own memory ran out: the scan's, as anywhere else.
  if (archive_errno(archive.reading) == ENOMEM) out_of_memory();
  const char *const said = archive_error_string(archive.reading);
  if (said == nullptr) return READ_ENTRY_DAMAGED;
  if (holds_any(said, {"CRC", "checksum"})) return READ_ENTRY_CHECKSUM;
  if (holds_any(said, {"ncrypt", "assphrase"})) return READ_ENTRY_ENCRYPTED;
  if (holds_any(said, {"runcated", "remature end", "nexpected end"})) return READ_ENTRY_CUT;
  if (holds_any(said, {"nsupported", "not supported"})) return READ_ENTRY_UNSUPPORTED;
  return READ_ENTRY_DAMAGED;
}

// Opens the library's reader on the archive's file, from its first byte.
// False, with `reason`, when it cannot.
bool start_reading(Archive &archive, Text &reason) {
  if (archive.reading != nullptr) archive_read_free(archive.reading);
  archive.reading = archive_read_new();
  if (archive.reading == nullptr) out_of_memory();
  archive.source.at = 0;
  archive.source.error = 0;
  archive.header_index = -1;
  archive.data_read = false;
  archive.streaming = false;
  archive_read_support_format_zip(archive.reading);
  archive_read_support_format_7zip(archive.reading);
  archive_read_set_read_callback(archive.reading, read_block);
  archive_read_set_seek_callback(archive.reading, seek_to);
  archive_read_set_skip_callback(archive.reading, skip_by);
  archive_read_set_callback_data(archive.reading, &archive.source);
  if (archive_read_open1(archive.reading) == ARCHIVE_OK) return true;
  say_why(archive, reason, "it is no zip or 7z archive");
  return false;
}

// Reads the next entry's header. 1 when there is one, 0 at the end, -1
// when it cannot be read.
int next_header(Archive &archive, struct archive_entry **header) {
  const int read = archive_read_next_header(archive.reading, header);
  if (read == ARCHIVE_EOF || read < ARCHIVE_WARN) {
    // Past every entry: any one is reached again from the start.
    archive.header_index = INT64_MAX;
    return read == ARCHIVE_EOF ? 0 : -1;
  }
  ++archive.header_index;
  archive.data_read = false;
  return 1;
}

// Puts the library's reader at the start of entry `index`'s bytes, opening
// the archive again when that entry is behind it. 0, or why it cannot be.
int go_to(Archive &archive, std::int64_t index) {
  Text reason;
  if ((archive.header_index > index || (archive.header_index == index && archive.data_read)) &&
      !start_reading(archive, reason)) {
    release(reason);
    return archive.source.error != 0 ? archive.source.error : READ_ENTRY_DAMAGED;
  }
  release(reason);
  struct archive_entry *header = nullptr;
  while (archive.header_index < index) {
    const int got = next_header(archive, &header);
    // The archive read differently from the first time: changed meanwhile.
    if (got == 0) return READ_ENTRY_CUT;
    if (got < 0) return fault_of(archive);
  }
  return 0;
}

// Reads up to `size` more bytes of the entry at the reader into `buffer`.
// The count, 0 at its end, or -1 with `*fault` set.
std::int64_t read_data(Archive &archive, void *buffer, std::size_t size, int *fault) {
  archive.data_read = true;
  const la_ssize_t got = archive_read_data(archive.reading, buffer, size);
  if (got < 0) {
    *fault = fault_of(archive);
    return -1;
  }
  return got;
}

// The room for the bytes of the entry read last, one for the whole scan (one
// archive is open at a time): grown to the largest entry held, never given
// back, so that a set of many archives costs one allocation.
void *entry_room = nullptr;
std::size_t entry_room_size = 0;

// What each entry read is hashed by, when the scan hashes.
Hasher *entry_hasher = nullptr;

std::uint8_t *entry_bytes() { return static_cast<std::uint8_t *>(entry_room); }

// Makes the room hold at least `needed` bytes.
void make_entry_room(std::size_t needed) {
  if (!make_room(&entry_room, &entry_room_size, needed)) out_of_memory();
}

// The reader of an entry read: from its bytes held, or from the window,
// reading on (or again from its start) for what lies outside it.
std::size_t read_entry_at(void *context, std::int64_t offset, void *buffer, std::size_t size,
                          int *error) {
  Archive &archive = *static_cast<Archive *>(context);
  *error = 0;
  if (offset < 0 || offset >= archive.size) return 0;
  const std::int64_t left = archive.size - offset;
  if (static_cast<std::int64_t>(size) > left) size = static_cast<std::size_t>(left);
  if (archive.held) {
    std::memcpy(buffer, entry_bytes() + offset, size);
    return size;
  }
  auto *const into = static_cast<std::uint8_t *>(buffer);
  std::size_t copied = 0;
  while (copied < size) {
    const std::int64_t at = offset + static_cast<std::int64_t>(copied);
    const std::int64_t window_end =
        archive.window_start + static_cast<std::int64_t>(archive.window_length);
    if (at >= archive.window_start && at < window_end) {
      const auto from = static_cast<std::size_t>(at - archive.window_start);
      std::size_t taken = archive.window_length - from;
      if (taken > size - copied) taken = size - copied;
      std::memcpy(into + copied, entry_bytes() + from, taken);
      copied += taken;
      continue;
    }
    if (!archive.streaming || at < archive.window_start) {
      const int fault = go_to(archive, archive.entry->index);
      if (fault != 0) {
        *error = fault;
        return copied;
      }
      archive.streaming = true;
      archive.window_start = 0;
      archive.window_length = 0;
    }
    // On to the next block of the entry.
    int fault = 0;
    const std::int64_t got = read_data(archive, entry_bytes(), BLOCK_SIZE, &fault);
    if (got <= 0) {
      // It was read whole before: read again, it ends sooner or fails.
      archive.streaming = false;
      *error = got < 0 ? fault : READ_ENTRY_SHORT;
      return copied;
    }
    archive.window_start += static_cast<std::int64_t>(archive.window_length);
    archive.window_length = static_cast<std::size_t>(got);
  }
  return copied;
}

// Reads the entry at the library's reader, `entry`, to its end, which checks
// the archive's checksum, and one byte past the size it declares at most: an
// entry that goes on is at fault, and is not read on. Held while it fits;
// past that, only read through. 0, its size and whether it is held in the
// archive, or the reason it cannot be read.
int read_whole(Archive &archive, const ArchiveEntry &entry) {
  archive.size = 0;
  archive.held = false;
  archive.hashes = ImageHashes{};
  if (entry_hasher != nullptr) restart(entry_hasher);
  std::int64_t total = 0;
  bool holding = true;
  for (;;) {
    std::size_t wanted = BLOCK_SIZE;
    if (entry.size >= 0 && entry.size - total + 1 < static_cast<std::int64_t>(wanted))
      wanted = static_cast<std::size_t>(entry.size - total + 1);
    if (holding && total + static_cast<std::int64_t>(wanted) > HELD_AT_MOST) holding = false;
    const std::size_t from = holding ? static_cast<std::size_t>(total) : 0;
    make_entry_room(from + wanted);
    int fault = 0;
    const std::int64_t got = read_data(archive, entry_bytes() + from, wanted, &fault);
    if (got < 0) return fault;
    if (got == 0) break;
    if (entry_hasher != nullptr)
      feed(entry_hasher, entry_bytes() + from, static_cast<std::size_t>(got));
    total += got;
    if (entry.size >= 0 && total > entry.size) return READ_ENTRY_OVERLONG;
  }
  if (entry.size >= 0 && total < entry.size) return READ_ENTRY_SHORT;
  archive.size = total;
  archive.held = holding;
  if (entry_hasher != nullptr) archive.hashes = finish_hashes(entry_hasher);
  return 0;
}

}  // namespace

Archive *open_archive(Folder *folder, const char *name, const ArchiveEntry **entries,
                      std::size_t *count, Text &reason, Text &stopped) {
  auto *const archive = static_cast<Archive *>(std::calloc(1, sizeof(Archive)));
  if (archive == nullptr) out_of_memory();
  archive->source.file = ImageFile{};
  archive->header_index = -1;
  archive->read_ahead = -1;
  const bool opened = folder != nullptr ? open_image_in(folder, name, archive->source.file)
                                        : open_image(name, archive->source.file);
  if (!opened || archive->source.file.size < 0) {
    cut(reason, 0);
    append(reason, !opened ? std::strerror(errno) : "it is not a regular file");
    close_archive(archive);
    return nullptr;
  }
  archive->source.reader = reader_of(archive->source.file);
  if (!start_reading(*archive, reason)) {
    close_archive(archive);
    return nullptr;
  }
  for (;;) {
    struct archive_entry *header = nullptr;
    const int got = next_header(*archive, &header);
    if (got < 0) say_why(*archive, stopped, "it ends before its table of contents does");
    if (got <= 0) break;
    const char *path = archive_entry_pathname_utf8(header);
    if (path == nullptr) path = archive_entry_pathname(header);
    if (path == nullptr) path = "";
    if (!make_room_for(&archive->entries, &archive->room, archive->count, 1)) out_of_memory();
    ArchiveEntry &entry = archive->entries[archive->count++];
    Text copy;
    append(copy, path);
    // A folder's entry ends in '/'; its path is its name's, as a file's is.
    while (copy.length > 1 && copy.data[copy.length - 1] == '/') cut(copy, copy.length - 1);
    entry.path = copy.data != nullptr ? copy.data : static_cast<char *>(std::calloc(1, 1));
    if (entry.path == nullptr) out_of_memory();
    entry.index = archive->header_index;
    entry.size = archive_entry_size_is_set(header) != 0 ? archive_entry_size(header) : -1;
    entry.is_folder = archive_entry_filetype(header) == AE_IFDIR;
    entry.encrypted = archive_entry_is_encrypted(header) != 0;
    entry.plain_path = plain_entry_path(entry.path);
    // The first image is read as it is passed, so that an archive of one
    // image (a set's usual) is read once, not opened again for it. Its
    // fault is its own: the library's reader starts again past it.
    // (Only one the walk will check: an image at a plain path.)
    if (archive->read_ahead < 0 && is_image_entry(entry) && entry.plain_path) {
      archive->read_ahead = entry.index;
      archive->read_ahead_fault =
          entry.encrypted ? READ_ENTRY_ENCRYPTED : read_whole(*archive, entry);
      if (archive->read_ahead_fault != 0 && go_to(*archive, entry.index) != 0) {
        say_why(*archive, stopped, "it cannot be read again");
        break;
      }
      // The entries are sorted below: the one read ahead is known by its index.
    }
  }
  sort_archive_entries(archive->entries, archive->count);
  *entries = archive->entries;
  *count = archive->count;
  return archive;
}

FileIdentity archive_identity(const Archive *archive) { return archive->source.file.identity; }

int read_entry(Archive *archive, const ArchiveEntry &entry, std::int64_t *size,
               ImageHashes *hashes) {
  archive->entry = &entry;
  archive->streaming = false;
  archive->window_start = 0;
  archive->window_length = 0;
  int fault = 0;
  if (archive->read_ahead == entry.index) {
    fault = archive->read_ahead_fault;
  } else {
    archive->size = 0;
    archive->held = false;
    fault = entry.encrypted ? READ_ENTRY_ENCRYPTED : go_to(*archive, entry.index);
    if (fault == 0) fault = read_whole(*archive, entry);
  }
  archive->read_ahead = -1;
  *size = fault == 0 ? archive->size : 0;
  *hashes = fault == 0 ? archive->hashes : ImageHashes{};
  return fault;
}

void hash_entries(Hasher *hasher) { entry_hasher = hasher; }

ImageReader archive_reader(Archive *archive) { return ImageReader{read_entry_at, archive}; }

void close_archive(Archive *archive) {
  if (archive == nullptr) return;
  if (archive->reading != nullptr) archive_read_free(archive->reading);
  close_image(archive->source.file);
  for (std::size_t i = 0; i < archive->count; ++i) std::free(archive->entries[i].path);
  std::free(archive->entries);
  std::free(archive);
}

}  // namespace tolvane
