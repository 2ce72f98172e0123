// Archives read as folders of entries: a zip or 7z file's entries listed,
// then each one read as an image, through libarchive (archives.cpp; in a
// build without it, archives_none.cpp tells each archive as unreadable). An
// archive is only ever read: nothing here writes to one, or anywhere else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/folders.h"
#include "platform/platform.h"
#include "scan/hashes.h"
#include "scan/text.h"

namespace tolvane {

// One entry of an archive, as its table of contents gives it.
struct ArchiveEntry {
  char *path;          // its path inside the archive, '/' between its names, none at the end
  std::int64_t index;  // its place in the archive's own order
  std::int64_t size;   // the size the archive gives it, -1 when it gives none
  bool is_folder;      // a folder's entry, which holds no bytes
  bool encrypted;      // its bytes (or its metadata) are encrypted
  bool plain_path;     // its path stays inside the archive (see plain_entry_path)
};

// An archive open for reading: its file, the library's reader, and the
// entry being read.
struct Archive;

// Opens the archive `name` in `folder` (null: the path `name`) and reads its
// table of contents into `*entries`, `*count` of them, sorted as the walk
// sorts a folder's names: name by name, byte by byte. Returns the archive,
// or null with `reason` holding why it cannot be read. When the table could
// be read only in part, `*stopped` holds why (else it is left empty): the
// entries before it are there.
Archive *open_archive(Folder *folder, const char *name, const ArchiveEntry **entries,
                      std::size_t *count, Text &reason, Text &stopped);

// What tells the archive's file from every other: what no output may replace.
FileIdentity archive_identity(const Archive *archive);

// Reads `entry` of `archive` to its end, as every entry is read before it
// is walked: its checksum checked and its size known. Returns 0 and sets
// `*size` and `*hashes` (known when entries are hashed), or the reason it
// cannot be read (a system's error number, or a ReadFault). The entry's
// bytes are then served by archive_reader(): held when they are few, else
// read again as they are asked for.
int read_entry(Archive *archive, const ArchiveEntry &entry, std::int64_t *size,
               ImageHashes *hashes);

// Hashes each entry read from now on with `hasher`, as its bytes pass in
// that one read (null: none is hashed).
void hash_entries(Hasher *hasher);

// The reader of the entry read last.
ImageReader archive_reader(Archive *archive);

// The last name of `entry`'s path: after its last '/'.
const char *entry_name(const ArchiveEntry &entry);

// True when `entry` is an image: a file (no folder) named as one.
bool is_image_entry(const ArchiveEntry &entry);

// Sorts `entries` as open_archive() gives them.
void sort_archive_entries(ArchiveEntry *entries, std::size_t count);

// True when `entries` (as open_archive() gives them) hold a folder at
// `path`: an entry of its own, or one below it.
bool archive_has_folder(const ArchiveEntry *entries, std::size_t count, const char *path);

// Closes what `archive` holds; only read, so nothing is lost if closing fails.
void close_archive(Archive *archive);

// True when `path`, an entry's, names a file below the archive on every
// system: no empty name, no "." or "..", no leading '/', no backslash, no
// drive, and on Windows none of the characters its names cannot hold.
bool plain_entry_path(const char *path);

}  // namespace tolvane
