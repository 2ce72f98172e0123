// Writes a zip of one image, deflated, as a ROM manager's set holds each
// game: for the benchmark's collection of archives.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "archive_maker.h"

int main(int argc, char **argv) {
  if (argc != 4) {
    std::cerr << "usage: tolvane_bench_archive IMAGE ENTRY_NAME ZIP\n";
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  const std::vector<tolvane::testing::ArchiveItem> items{{argv[2], image}};
  const auto zip = tolvane::testing::make_archive(tolvane::testing::Packing::ZIP_DEFLATED, items);
  std::ofstream out(argv[3], std::ios::binary);
  out.write(reinterpret_cast<const char *>(zip.data()), static_cast<std::streamsize>(zip.size()));
  out.close();
  return in && out ? 0 : 1;
}
