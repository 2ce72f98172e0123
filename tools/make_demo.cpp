// Writes the demo image examples/demo.fds from a description of its two sides.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "two_side_game.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "usage: " << (argc > 0 ? argv[0] : "tolvane_make_demo") << " OUTPUT.fds\n";
    return 1;
  }
  const auto image = tolvane::testing::two_side_game().bytes();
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
