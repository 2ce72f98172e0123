// Archives for the tests: libarchive's writer, and a zip written byte by byte.
#include "support/archive_maker.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace tolvane::testing {
namespace {

la_ssize_t take_bytes(struct archive *, void *data, const void *bytes, size_t size) {
  auto &out = *static_cast<std::vector<std::uint8_t> *>(data);
  const auto *const from = static_cast<const std::uint8_t *>(bytes);
  out.insert(out.end(), from, from + size);
  return static_cast<la_ssize_t>(size);
}

void check(struct archive *writer, int result, const char *what) {
  if (result < ARCHIVE_WARN)
    throw std::runtime_error(std::string(what) + ": " + archive_error_string(writer));
}

// Bits written from the lowest of each byte up, as deflate packs them.
struct Bits {
  std::vector<std::uint8_t> bytes;
  unsigned used = 8;                               // bits of the last byte taken
  void put(std::uint32_t value, unsigned count) {  // value's lowest bit first
    for (unsigned i = 0; i < count; ++i) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      bytes.back() = static_cast<std::uint8_t>(bytes.back() | (((value >> i) & 1u) << used));
      ++used;
    }
  }
  void code(std::uint32_t value, unsigned count) {  // a Huffman code: its highest bit first
    for (unsigned i = count; i > 0; --i) put((value >> (i - 1)) & 1u, 1);
  }
};

void put16(std::vector<std::uint8_t> &out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put32(std::vector<std::uint8_t> &out, std::uint32_t value) {
  put16(out, value & 0xFFFFu);
  put16(out, value >> 16);
}

}  // namespace

const char *packing_name(Packing packing) {
  switch (packing) {
    case Packing::ZIP_STORED: return "ZipStored";
    case Packing::ZIP_DEFLATED: return "ZipDeflated";
    case Packing::SEVEN_Z: return "SevenZ";
  }
  return "";
}

const char *packing_suffix(Packing packing) { return packing == Packing::SEVEN_Z ? ".7z" : ".zip"; }

std::vector<std::uint8_t> make_archive(Packing packing, const std::vector<ArchiveItem> &items,
                                       const char *passphrase) {
  std::vector<std::uint8_t> out;
  struct archive *const writer = archive_write_new();
  if (packing == Packing::SEVEN_Z) {
    check(writer, archive_write_set_format_7zip(writer), "7z");
  } else {
    check(writer, archive_write_set_format_zip(writer), "zip");
    check(writer,
          archive_write_set_options(writer, packing == Packing::ZIP_STORED
                                                ? "zip:compression=store"
                                                : "zip:compression=deflate"),
          "zip compression");
  }
  if (passphrase != nullptr) {
    check(writer, archive_write_set_options(writer, "zip:encryption=zipcrypt"), "encryption");
    check(writer, archive_write_set_passphrase(writer, passphrase), "passphrase");
  }
  // Written as it comes: no blocks padded out.
  check(writer, archive_write_set_bytes_per_block(writer, 0), "block size");
  check(writer, archive_write_open(writer, &out, nullptr, take_bytes, nullptr), "open");
  for (const ArchiveItem &item : items) {
    struct archive_entry *const entry = archive_entry_new();
    const bool folder = !item.path.empty() && item.path.back() == '/';
    archive_entry_copy_pathname(entry, item.path.c_str());
    archive_entry_set_filetype(entry, folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, folder ? 0755 : 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(item.bytes.size()));
    archive_entry_set_mtime(entry, 1700000000, 0);
    check(writer, archive_write_header(writer, entry), "header");
    if (!item.bytes.empty() && archive_write_data(writer, item.bytes.data(), item.bytes.size()) !=
                                   static_cast<la_ssize_t>(item.bytes.size()))
      throw std::runtime_error(std::string("data: ") + archive_error_string(writer));
    archive_entry_free(entry);
  }
  check(writer, archive_write_close(writer), "close");
  archive_write_free(writer);
  return out;
}

std::vector<std::uint8_t> make_overlong_zip(const std::string &name, std::uint32_t declared,
                                            std::uint64_t actual) {
  // One block of deflate's fixed codes: a zero, then copies of 258 bytes
  // from one back (length code 285, distance code 0), zeros for the rest,
  // and the block's end.
  Bits data;
  data.put(1, 1);  // the last block
  data.put(1, 2);  // of the fixed codes
  const auto literal_zero = [&data] { data.code(0x30, 8); };
  literal_zero();
  std::uint64_t left = actual - 1;
  for (; left >= 258; left -= 258) {
    data.code(0xC5, 8);
    data.code(0, 5);
  }
  for (; left > 0; --left) literal_zero();
  data.code(0, 7);
  const auto compressed = static_cast<std::uint32_t>(data.bytes.size());
  const auto name_length = static_cast<std::uint32_t>(name.size());
  std::vector<std::uint8_t> zip;
  const auto common = [&](std::vector<std::uint8_t> &out) {
    put16(out, 20);  // version needed
    put16(out, 0);   // flags
    put16(out, 8);   // deflated
    put32(out, 0);   // time and date
    put32(out, 0);   // the checksum: never reached
    put32(out, compressed);
    put32(out, declared);
    put16(out, name_length);
    put16(out, 0);  // no extra field
  };
  put32(zip, 0x04034B50u);
  common(zip);
  zip.insert(zip.end(), name.begin(), name.end());
  zip.insert(zip.end(), data.bytes.begin(), data.bytes.end());
  const auto directory_at = static_cast<std::uint32_t>(zip.size());
  put32(zip, 0x02014B50u);
  put16(zip, 20);  // version made by
  common(zip);
  put16(zip, 0);  // no comment
  put16(zip, 0);  // disk
  put16(zip, 0);  // internal attributes
  put32(zip, 0);  // external attributes
  put32(zip, 0);  // the local header's offset
  zip.insert(zip.end(), name.begin(), name.end());
  const auto directory_size = static_cast<std::uint32_t>(zip.size()) - directory_at;
  put32(zip, 0x06054B50u);
  put16(zip, 0);
  put16(zip, 0);
  put16(zip, 1);
  put16(zip, 1);
  put32(zip, directory_size);
  put32(zip, directory_at);
  put16(zip, 0);
  return zip;
}

}  // namespace tolvane::testing
