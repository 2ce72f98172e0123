// The two-side game's listing and its table of broken bytes.
#include "support/broken_game.h"

#include "image_builder.h"
#include "two_side_game.h"

namespace tolvane::testing {

// NOLINTNEXTLINE(cert-err58-cpp): a test's constant, built before main
const std::string GAME_LISTING =
    "DISK 'TLVN'  Side A  Files 4  Maker $A4  Version $01\n" + SEPARATOR +
    "000 $00 'KYODAKU-' $2800-$28DF [PICTURE]\n"
    "001 $01 'MAIN    ' $6000-$9FFF [CODE]\n"
    "002 $02 'CHR     ' $0000-$1FFF [TILES]\n"
    "003 $0F 'SAVE    ' $E000-$E0FF [$40?]\n" +
    SEPARATOR + "DISK 'TLVN'  Side B  Files 3  Maker $A4  Version $01\n" + SEPARATOR +
    "004 $20 'STAGE1  ' $6000-$77FF [CODE]\n"
    "005 $21 'STAGE2  ' $7800-$7FFF [CODE]\n"
    "006 $22 'SPRITES ' $1000-$1FFF [TILES]\n" +
    SEPARATOR;

// Offsets come from the builder, so they follow the game's layout; the listed line counts are
// written by hand and must change with GAME_LISTING.
std::vector<BrokenByte> broken_game_bytes() {
  const ImageBuilder game = two_side_game();
  // By the listed ranges the first two files hold 224 and 16384 bytes, so this is 58 + (17 + 224)
  // + (17 + 16384) = 16700. A fault here leaves side A's disk line, separator and two files: 4
  // lines.
  const std::size_t third_file = game.entry_offset(0, 2);
  // Steps over the entry's header block to the code that opens its data block.
  const std::size_t side_b_data_code = game.entry_offset(1, 1) + FILE_HEADER_BYTES;
  // Side A is 7 lines; side B's disk line, separator and first file are 3.
  return {
      {"the signature's block code", 0, 0x00, "Invalid disk header\n", 4, 0},
      {"the signature's last byte", 14, '!', "Invalid disk header\n", 4, 0},
      {"side B's signature", SIDE_BYTES + 3, 'n', "Invalid disk header\n", 4, 7},
      {"the file amount block", FILE_AMOUNT_CODE_AT, 0x03, "Invalid file number header\n", 5, 0},
      {"a file header block: zero", third_file, 0x00, "Invalid file header $00\n", 6, 4},
      {"a file header block: a data block's code", third_file, 0x04, "Invalid file header $04\n", 6,
       4},
      {"a file data block: five", side_b_data_code, 0x05, "Invalid file header $05\n", 7, 7 + 3},
      {"a file data block: a header's code", side_b_data_code, 0x03, "Invalid file header $03\n", 7,
       7 + 3},
  };
}

std::string first_lines(const std::string &listing, std::size_t count) {
  std::size_t end = 0;
  // Each pass moves `end` just past the next newline. `count` must not exceed the listing's lines:
  // npos + 1 wraps to 0, and the search would start over.
  for (std::size_t line = 0; line < count; ++line) end = listing.find('\n', end) + 1;
  return listing.substr(0, end);
}

}  // namespace tolvane::testing
