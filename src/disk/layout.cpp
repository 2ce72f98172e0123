// Field decoding of side headers and file header blocks, from raw bytes by offset.
#include "disk/layout.h"

#include <cstdio>
#include <cstring>

namespace tolvane {
namespace {

// Copies a character field up to its first zero byte and terminates it.
template <std::size_t N>
void copy_text(char (&text)[N + 1], const std::uint8_t *field) {
  std::size_t length = 0;
  // The bound is tested first, so a field without a zero byte is never read past its N bytes.
  while (length < N && field[length] != 0) {
    text[length] = static_cast<char>(field[length]);
    ++length;
  }
  // A full field leaves `length` at N, the extra last element of `text`.
  text[length] = '\0';
}

}  // namespace

bool has_disk_signature(const std::uint8_t (&header)[SIDE_HEADER_SIZE]) {
  return std::memcmp(header, DISK_SIGNATURE, DISK_SIGNATURE_SIZE) == 0;
}

SideHeader decode_side_header(const std::uint8_t (&header)[SIDE_HEADER_SIZE]) {
  SideHeader side{};
  // The size is spelled out because N cannot be deduced from an array of N + 1.
  copy_text<SIDE_DISK_NAME_SIZE>(side.disk_name, header + SIDE_DISK_NAME_AT);
  side.maker_code = header[SIDE_MAKER_CODE_AT];
  side.disk_version = header[SIDE_DISK_VERSION_AT];
  side.side_number = header[SIDE_NUMBER_AT];
  side.file_count = header[SIDE_FILE_COUNT_AT];
  return side;
}

// Block codes are not checked here; list_files() does that before it calls this.
FileHeader decode_file_header(const std::uint8_t *header) {
  FileHeader file{};
  file.file_number = header[FILE_NUMBER_AT];
  file.file_id = header[FILE_ID_AT];
  copy_text<FILE_NAME_SIZE>(file.file_name, header + FILE_NAME_AT);
  // The low byte comes first: bytes 0x00 0x60 give 0x6000.
  file.load_address = read_le16(header + FILE_LOAD_ADDRESS_AT);
  file.data_size = read_le16(header + FILE_DATA_SIZE_AT);
  file.kind = header[FILE_KIND_AT];
  return file;
}

// The result may point into `unnamed`, so it is good only as long as that buffer lives and is not
// rewritten.
const char *kind_text(std::uint8_t kind, char (&unnamed)[UNNAMED_KIND_TEXT_SIZE]) {
  switch (kind) {
    case FILE_KIND_CODE: return "CODE";
    case FILE_KIND_TILES: return "TILES";
    case FILE_KIND_PICTURE: return "PICTURE";
    default:
      // A byte takes at most two hex digits: 0x1F gives "$1F?", which with its terminator fills
      // all five bytes.
      std::snprintf(unnamed, sizeof unnamed, "$%02X?", static_cast<unsigned>(kind));
      return unnamed;
  }
}

}  // namespace tolvane
