// Field decoding: side letters, kind texts, names, addresses, little-endian numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "disk/layout.h"

namespace tolvane {
namespace {

// The low byte comes first: 0x34 + 0x12 * 256 = 0x1234. The pair 00 80 must give 0x8000, not a
// negative number.
TEST(Layout, ReadsLittleEndianSixteenBits) {
  const std::uint8_t bytes[] = {0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80};
  EXPECT_EQ(read_le16(bytes), 0x1234u);
  EXPECT_EQ(read_le16(bytes + 2), 0xFFFFu);
  EXPECT_EQ(read_le16(bytes + 4), 0x8000u);
}

// 0x02 and 0xFE are nonzero but even, so a decoder that tested the whole number instead of its
// lowest bit would fail on them.
TEST(Layout, SideLetterComesFromBitZeroOnly) {
  struct Case {
    unsigned side_number;
    char letter;
  };
  constexpr Case cases[] = {{0x00, 'A'}, {0x01, 'B'}, {0x02, 'A'},
                            {0x03, 'B'}, {0xFE, 'A'}, {0xFF, 'B'}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.side_number);
    EXPECT_EQ(side_letter(c.side_number), c.letter);
  }
}

TEST(Layout, KindTextNamesThreeKindsAndNumbersTheRest) {
  struct Case {
    const char *name;
    std::uint8_t kind;
    const char *text;
  };
  // Kind 3 is the first past the named ones, and 0xAB shows that hexadecimal letters are printed
  // in uppercase.
  constexpr Case cases[] = {{"code", 0, "CODE"},       {"tiles", 1, "TILES"},
                            {"picture", 2, "PICTURE"}, {"first unnamed", 3, "$03?"},
                            {"letters", 0xAB, "$AB?"}, {"last", 0xFF, "$FF?"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop and alive through the comparison, because the returned text may lie
    // in this buffer.
    char unnamed[UNNAMED_KIND_TEXT_SIZE];
    EXPECT_STREQ(kind_text(c.kind, unnamed), c.text);
  }
}

// A file header block with the given name bytes and addresses.
FileHeader decode(const char (&name)[9], unsigned load, unsigned size) {
  // The 7 and 0x2A are the file number and file id that DecodesEveryFileHeaderField expects back;
  // bytes not set here are zero.
  std::uint8_t header[FILE_HEADER_SIZE] = {0x03, 7, 0x2A};
  // Copies the name field only, without the ninth array element, so a full name has no zero byte
  // after it from the array.
  std::memcpy(header + FILE_NAME_AT, name, FILE_NAME_SIZE);
  // Low byte first, as read_le16 expects: 0x1234 is stored as 34 12.
  header[FILE_LOAD_ADDRESS_AT] = static_cast<std::uint8_t>(load & 0xFF);
  header[FILE_LOAD_ADDRESS_AT + 1] = static_cast<std::uint8_t>(load >> 8);
  header[FILE_DATA_SIZE_AT] = static_cast<std::uint8_t>(size & 0xFF);
  header[FILE_DATA_SIZE_AT + 1] = static_cast<std::uint8_t>(size >> 8);
  header[FILE_KIND_AT] = 2;
  return decode_file_header(header);
}

// The nine-element arrays hold eight name bytes and a final zero. Bytes after an inner zero must
// be dropped, while high bytes, newlines and spaces must come through unchanged.
TEST(Layout, FileNameEndsAtFirstZeroByteAndHoldsAtMostEight) {
  struct Case {
    const char *label;
    char bytes[9];
    const char *text;
  };
  const Case cases[] = {
      {"padded with zeros", {'M', 'A', 'I', 'N', 0, 0, 0, 0}, "MAIN"},
      {"eight full bytes", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, "ABCDEFGH"},
      {"first byte zero", {0, 'A', 'B', 'C', 'D', 'E', 'F', 'G'}, ""},
      {"zero in the middle", {'A', 'B', 0, 'C', 'D', 'E', 'F', 'G'}, "AB"},
      {"raw high bytes", {'\xFF', '\x80', '\n', ' ', 0, 0, 0, 0}, "\xFF\x80\n "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(std::string(decode(c.bytes, 0, 0).file_name), c.text);
  }
}

TEST(Layout, DecodesEveryFileHeaderField) {
  const FileHeader file = decode({'K', 'Y', 'O', 'D', 'A', 'K', 'U', '-'}, 0x6000, 0x1234);
  EXPECT_EQ(file.file_number, 7u);
  EXPECT_EQ(file.file_id, 0x2Au);
  EXPECT_EQ(file.load_address, 0x6000u);
  EXPECT_EQ(file.data_size, 0x1234u);
  EXPECT_EQ(file.kind, 2u);
}

// The end is load + size - 1 as a signed 32-bit number: 0xFFFF + 2 - 1 = 0x10000, and an empty
// file at 0 ends at -1. Sixteen bits would turn these into 0 and 0xFFFF.
TEST(Layout, EndAddressIsNotReducedToSixteenBits) {
  struct Case {
    unsigned load, size;
    std::int32_t end;
  };
  constexpr Case cases[] = {{0x0200, 0x0100, 0x02FF},
                            {0x6000, 0, 0x5FFF},
                            {0, 0, -1},
                            {0xFFFF, 2, 0x10000},
                            {0xFFFF, 0xFFFF, 0x1FFFD}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.load);
    EXPECT_EQ(end_address(decode({}, c.load, c.size)), c.end);
  }
}

TEST(Layout, DecodesTheSideHeader) {
  std::uint8_t header[SIDE_HEADER_SIZE] = {};
  std::memcpy(header, DISK_SIGNATURE, DISK_SIGNATURE_SIZE);
  header[SIDE_MAKER_CODE_AT] = 0xA4;
  header[SIDE_DISK_NAME_AT] = 'A';
  header[SIDE_DISK_NAME_AT + 1] = 'B';
  header[SIDE_DISK_NAME_AT + 3] = 'C';  // after a zero byte: not listed
  header[SIDE_DISK_VERSION_AT] = 1;
  // The number is expected back as 3, not reduced to the one bit that side_letter uses.
  header[SIDE_NUMBER_AT] = 3;
  header[SIDE_FILE_COUNT_AT] = 255;
  EXPECT_TRUE(has_disk_signature(header));
  const SideHeader side = decode_side_header(header);
  EXPECT_STREQ(side.disk_name, "AB");
  EXPECT_EQ(side.maker_code, 0xA4u);
  EXPECT_EQ(side.disk_version, 1u);
  EXPECT_EQ(side.side_number, 3u);
  EXPECT_EQ(side.file_count, 255u);
  // Damages one signature byte per round in a fresh copy, so a check that skipped any position
  // would be caught. XOR with 0x20 always changes the byte; on an ASCII letter it swaps the case,
  // so the comparison must be exact.
  for (std::size_t i = 0; i < DISK_SIGNATURE_SIZE; ++i) {
    SCOPED_TRACE(i);
    std::uint8_t broken[SIDE_HEADER_SIZE];
    std::memcpy(broken, header, sizeof broken);
    broken[i] ^= 0x20;
    EXPECT_FALSE(has_disk_signature(broken));
  }
}

}  // namespace
}  // namespace tolvane
