// Archives made by the tests themselves, with libarchive's writer: zip,
// stored or deflated, and 7z; and the few a writer would never make (an
// entry that unpacks past the size it gives), byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::testing {

enum class Packing { ZIP_STORED, ZIP_DEFLATED, SEVEN_Z };

// What each packing is called in a test's name, and the suffix of its files.
const char *packing_name(Packing packing);
const char *packing_suffix(Packing packing);

struct ArchiveItem {
  std::string path;  // inside the archive, '/' between names; a folder's ends in '/'
  std::vector<std::uint8_t> bytes;
};

// The archive of `items`, in their order; with a passphrase, zip's entries
// are encrypted with it (traditional PKWARE encryption).
std::vector<std::uint8_t> make_archive(Packing packing, const std::vector<ArchiveItem> &items,
                                       const char *passphrase = nullptr);

// A zip of one entry, `name`, whose headers give it `declared` bytes but
// whose deflated data unpacks to `actual` zero bytes.
std::vector<std::uint8_t> make_overlong_zip(const std::string &name, std::uint32_t declared,
                                            std::uint64_t actual);

}  // namespace tolvane::testing
