// A build without libarchive: every archive met is one it cannot read, said
// as the scan's trouble, never taken for a folder with no image.
#include "scan/archives.h"

namespace tolvane {

struct Archive {};

Archive *open_archive(Folder *, const char *, const ArchiveEntry **, std::size_t *, Text &reason,
                      Text &) {
  cut(reason, 0);
  append(reason, "this build of tolvane-scan reads no archives");
  return nullptr;
}

FileIdentity archive_identity(const Archive *) { return FileIdentity{0, 0}; }

int read_entry(Archive *, const ArchiveEntry &, std::int64_t *size, ImageHashes *hashes) {
  *size = 0;
  *hashes = ImageHashes{};
  return READ_ENTRY_UNSUPPORTED;
}

void hash_entries(Hasher *) {}

ImageReader archive_reader(Archive *) { return ImageReader{nullptr, nullptr}; }

void close_archive(Archive *) {}

}  // namespace tolvane
