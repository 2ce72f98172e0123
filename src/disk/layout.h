// The byte layout of a disk image: sides, their headers and their file entries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane {

// An image is whole sides stored back to back; side k starts at k * SIDE_SIZE.
constexpr std::int64_t SIDE_SIZE = 65500;

// Block codes: the first byte of each block says what the block is.
enum BlockCode : std::uint8_t {
  DISK_INFO_BLOCK_CODE = 0x01,
  FILE_COUNT_BLOCK_CODE = 0x02,
  FILE_HEADER_BLOCK_CODE = 0x03,
  FILE_DATA_BLOCK_CODE = 0x04,
};

// Every side opens with the disk information block and the file amount block.
// Offsets (…_AT) are counted from the start of the side.
constexpr std::size_t SIDE_HEADER_SIZE = 58;
// The disk information block's code and "*NINTENDO-HVC*": the first bytes of every side.
constexpr std::uint8_t DISK_SIGNATURE[] = {
    DISK_INFO_BLOCK_CODE, '*', 'N', 'I', 'N', 'T', 'E', 'N', 'D', 'O', '-', 'H', 'V', 'C', '*'};
constexpr std::size_t DISK_SIGNATURE_SIZE = sizeof DISK_SIGNATURE;
constexpr std::size_t SIDE_MAKER_CODE_AT = 15;
constexpr std::size_t SIDE_DISK_NAME_AT = 16;  // 4 character bytes
constexpr std::size_t SIDE_DISK_NAME_SIZE = 4;
constexpr std::size_t SIDE_DISK_VERSION_AT = 20;
constexpr std::size_t SIDE_NUMBER_AT = 21;  // bit 0: side A or B
constexpr std::size_t SIDE_COUNT_BLOCK_CODE_AT = 56;
constexpr std::size_t SIDE_FILE_COUNT_AT = 57;

// File entries follow the side header without gaps: a 16-byte file header
// block, then a data block of one code byte and data_size bytes of data.
// Offsets (…_AT) are counted from the start of the entry.
constexpr std::size_t FILE_HEADER_SIZE = 16;
constexpr std::size_t FILE_BLOCK_CODE_AT = 0;
constexpr std::size_t FILE_NUMBER_AT = 1;
constexpr std::size_t FILE_ID_AT = 2;
constexpr std::size_t FILE_NAME_AT = 3;  // 8 character bytes
constexpr std::size_t FILE_NAME_SIZE = 8;
constexpr std::size_t FILE_LOAD_ADDRESS_AT = 11;  // little-endian 16 bits
constexpr std::size_t FILE_DATA_SIZE_AT = 13;     // little-endian 16 bits
constexpr std::size_t FILE_KIND_AT = 15;
// The data block's code byte comes right after the header block; the walk
// reads the two together.
constexpr std::size_t FILE_DATA_BLOCK_CODE_AT = FILE_HEADER_SIZE;
constexpr std::size_t FILE_ENTRY_HEAD_SIZE = FILE_HEADER_SIZE + 1;

// The kinds with names; every other value is listed as its number.
enum FileKind : std::uint8_t { FILE_KIND_CODE = 0, FILE_KIND_TILES = 1, FILE_KIND_PICTURE = 2 };

// The fields of a side header that the listing shows, decoded.
struct SideHeader {
  char disk_name[SIDE_DISK_NAME_SIZE + 1];  // the name bytes up to the first zero
  unsigned maker_code;
  unsigned disk_version;
  unsigned side_number;
  unsigned file_count;
};

// The fields of a file header block, decoded.
struct FileHeader {
  unsigned file_number;
  unsigned file_id;
  char file_name[FILE_NAME_SIZE + 1];  // the name bytes up to the first zero
  unsigned load_address;
  unsigned data_size;
  std::uint8_t kind;
};

// Little-endian 16-bit field at the start of p.
inline unsigned read_le16(const std::uint8_t *p) {
  return static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8u);
}

// True when the side header begins with DISK_SIGNATURE.
bool has_disk_signature(const std::uint8_t (&header)[SIDE_HEADER_SIZE]);

SideHeader decode_side_header(const std::uint8_t (&header)[SIDE_HEADER_SIZE]);

// `header` holds at least FILE_HEADER_SIZE bytes.
FileHeader decode_file_header(const std::uint8_t *header);

// The letter of a side: bit 0 of side_number chooses A or B.
inline char side_letter(unsigned side_number) {
  return static_cast<char>('A' + (side_number & 1u));
}

// Room for the text of a kind without a name: "$", two digits, "?", and the
// terminator.
constexpr std::size_t UNNAMED_KIND_TEXT_SIZE = 5;

// The kind as listed: "CODE", "TILES", "PICTURE", or for any other value
// "$%02X?", formatted into `unnamed`.
const char *kind_text(std::uint8_t kind, char (&unnamed)[UNNAMED_KIND_TEXT_SIZE]);

// The last address a file loads to. Computed wide and not reduced to 16 bits:
// an empty file at 0 ends at -1, a file at 0xFFFF can end past it.
inline std::int32_t end_address(const FileHeader &file) {
  const auto load_address = static_cast<std::int32_t>(file.load_address);
  return load_address + static_cast<std::int32_t>(file.data_size) - 1;
}

}  // namespace tolvane
