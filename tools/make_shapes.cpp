// Writes the images whose system calls tools/inject-faults.sh fails into a
// folder: one side of 255 empty files, whose entries straddle the 4 KiB
// blocks stdio reads; two sides of many small files; the two-side game with
// bytes appended; and the game whose second side fails its file amount
// block. Into its folder published/, the game in the shapes published images
// take and their near misses, for tolvane-scan and the documents' checks;
// and into archives/, where the build reads archives, those shapes in a zip
// each (deflated), two of them in a stored zip's folder, and two in a 7z.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#if TOLVANE_ARCHIVES
#include "archive_maker.h"
#endif
#include "image_builder.h"
#include "published_shapes.h"
#include "two_side_game.h"

namespace {

bool write(const std::string &path, const std::vector<std::uint8_t> &image) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(image.data()),
            static_cast<std::streamsize>(image.size()));
  out.close();
  if (!out) std::cerr << path << ": cannot write\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "usage: " << (argc > 0 ? argv[0] : "tolvane_make_shapes") << " FOLDER\n";
    return 1;
  }
  using tolvane::testing::ImageBuilder;
  using tolvane::testing::two_side_game;
  const std::string folder = argv[1];
  ImageBuilder empty;
  empty.side("MANY");
  for (unsigned file = 0; file < 255; ++file) empty.file(file, "EMPTY", 0x6000, 0);
  ImageBuilder small;
  for (unsigned side = 0; side < 2; ++side) {
    small.side("SMAL", side);
    for (unsigned file = 0; file < 120; ++file) small.file(file, "SMALL", 0x6000, 0x60 + file);
  }
  bool written = write(folder + "/many-empty.fds", empty.bytes()) &&
                 write(folder + "/many-small.fds", small.bytes()) &&
                 write(folder + "/appended.fds", two_side_game().trailing(14, 'A').bytes()) &&
                 write(folder + "/second-side.fds", two_side_game().count_code(0x01).bytes());
  std::error_code error;
  std::filesystem::create_directory(folder + "/published", error);
  for (const auto &shape : tolvane::testing::published_shapes())
    written = written && write(folder + "/published/" + shape.name, shape.bytes);
#if TOLVANE_ARCHIVES
  using tolvane::testing::ArchiveItem;
  using tolvane::testing::make_archive;
  using tolvane::testing::Packing;
  std::filesystem::create_directory(folder + "/archives", error);
  const auto shapes = tolvane::testing::published_shapes();
  for (const auto &shape : shapes) {
    const std::vector<ArchiveItem> one{ArchiveItem{shape.name, shape.bytes}};
    written = written && write(folder + "/archives/" + shape.name + ".zip",
                               make_archive(Packing::ZIP_DEFLATED, one));
  }
  std::vector<ArchiveItem> stored{ArchiveItem{"disks/", {}}};
  std::vector<ArchiveItem> seven;
  for (std::size_t i = 0; i < 2; ++i) {
    stored.push_back(ArchiveItem{"disks/" + shapes[i].name, shapes[i].bytes});
    seven.push_back(ArchiveItem{shapes[i + 2].name, shapes[i + 2].bytes});
  }
  written = written &&
            write(folder + "/archives/stored.zip", make_archive(Packing::ZIP_STORED, stored)) &&
            write(folder + "/archives/two.7z", make_archive(Packing::SEVEN_Z, seven));
#endif
  return written ? 0 : 1;
}
