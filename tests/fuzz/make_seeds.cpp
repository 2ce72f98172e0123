// Writes the fuzzer's seed images into a directory, one file each.
#include <fstream>
#include <iostream>
#include <string>

#include "fuzz/seeds.h"

// The directory must exist already, since an ofstream creates a file but no directory.
int main(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "usage: tolvane_fuzz_seeds DIRECTORY\n";
    return 1;
  }
  for (const auto &seed : tolvane::testing::fuzz_seeds()) {
    const std::string path = std::string(argv[1]) + "/" + seed.name + ".fds";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(seed.bytes.data()),
              static_cast<std::streamsize>(seed.bytes.size()));
    // A failed open also makes the stream false, so it needs no test of its own. Files written
    // earlier stay in place.
    if (!out) {
      std::cerr << path << ": cannot write\n";
      return 1;
    }
  }
  return 0;
}
