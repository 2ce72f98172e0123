// Builds disk images for tests from a readable description, field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::testing {

// One file entry: its header fields, and the block codes so that a test can
// break either of them.
struct FileDescription {
  unsigned number = 0;
  unsigned id = 0;
  std::string name;  // up to 8 raw bytes; shorter names are padded with zeros
  unsigned load_address = 0;
  unsigned data_size = 0;
  unsigned kind = 0;
  std::uint8_t header_code = 0x03;
  std::uint8_t data_code = 0x04;
};

// One side: the disk information fields and its entries. The file count is
// the number of entries unless a test announces another.
struct SideDescription {
  std::string disk_name;  // up to 4 raw bytes, padded with zeros
  unsigned side_number = 0;
  unsigned maker = 0;
  unsigned version = 0;
  std::uint8_t count_code = 0x02;
  int announced_files = -1;  // -1: as many as there are entries
  std::vector<FileDescription> files;
};

// Describes an image side by side and writes its bytes: every side padded
// to exactly 65500 bytes, then any trailing bytes. File data is filled with
// 0xEE, a byte that is no block code, so a walk that reads data instead of
// skipping it fails loudly.
//
//   const auto image = ImageBuilder()
//       .side("ABC ", 1, 0xA4, 1)
//           .file(0, "MAIN", 0x0200, 0x100)
//       .side("XY")
//       .bytes();
class ImageBuilder {
 public:
  static constexpr std::size_t SIDE_BYTES = 65500;
  static constexpr std::uint8_t DATA_FILL = 0xEE;

  ImageBuilder &side(std::string disk_name = "DEMO", unsigned side_number = 0,
                     unsigned maker = 0, unsigned version = 0);
  ImageBuilder &file(unsigned number, std::string name, unsigned load_address,
                     unsigned data_size, unsigned kind = 0);

  // Modifiers of the last side or the last file added.
  ImageBuilder &file_count(unsigned announced);
  ImageBuilder &count_code(std::uint8_t code);
  ImageBuilder &file_id(unsigned id);
  ImageBuilder &header_code(std::uint8_t code);
  ImageBuilder &data_code(std::uint8_t code);

  // Bytes after the last whole side.
  ImageBuilder &trailing(std::size_t count, std::uint8_t fill = 0);

  std::vector<std::uint8_t> bytes() const;

  // The bytes one side's description fills, without the padding to a whole
  // side: what a sparse image needs to write.
  static std::vector<std::uint8_t> side_content(const SideDescription &side);

  // The 16 header bytes and the data block of one entry.
  static std::vector<std::uint8_t> entry_bytes(const FileDescription &file);

  // Where entry `file` of side `side` starts in the image.
  std::size_t entry_offset(std::size_t side, std::size_t file) const;

  const std::vector<SideDescription> &sides() const { return sides_; }

 private:
  std::vector<SideDescription> sides_;
  std::size_t trailing_count_ = 0;
  std::uint8_t trailing_fill_ = 0;
};

}  // namespace tolvane::testing
