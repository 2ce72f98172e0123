// Writes the demo image examples/demo.fds from a description of its two sides.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "image_builder.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "usage: " << (argc > 0 ? argv[0] : "tolvane_make_demo") << " OUTPUT.fds\n";
    return 1;
  }
  using tolvane::testing::ImageBuilder;
  // A small game disk: a licence screen, code, tiles and a save file on side
  // A; two stages and their sprites on side B.
  const auto image = ImageBuilder()
                         .side("TLVN", 0, 0xA4, 1)
                         .file(0, "KYODAKU-", 0x2800, 0x00E0, 2)
                         .file(1, "MAIN", 0x6000, 0x4000, 0)
                         .file(2, "CHR", 0x0000, 0x2000, 1)
                         .file(3, "SAVE", 0xE000, 0x0100, 0x40)
                         .file_id(0x0F)
                         .side("TLVN", 1, 0xA4, 1)
                         .file(4, "STAGE1", 0x6000, 0x1800)
                         .file_id(0x20)
                         .file(5, "STAGE2", 0x7800, 0x0800)
                         .file_id(0x21)
                         .file(6, "SPRITES", 0x1000, 0x1000, 1)
                         .file_id(0x22)
                         .bytes();
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char *>(image.data()),
            static_cast<std::streamsize>(image.size()));
  out.close();
  if (!out) {
    std::cerr << argv[1] << ": cannot write\n";
    return 1;
  }
  return 0;
}
