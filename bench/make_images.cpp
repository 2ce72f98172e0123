// Writes the benchmark images: a typical two-side disk and a sparse one past
// 2 GiB; prints the blocks the walk reads in it.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "image_builder.h"

using tolvane::testing::ENTRY_HEAD_BYTES;
using tolvane::testing::FileDescription;
using tolvane::testing::ImageBuilder;
using tolvane::testing::SIDE_BYTES;
using tolvane::testing::SIDE_HEADER_BYTES;
using tolvane::testing::SideDescription;

namespace {

// Eight files of mixed kinds whose data fills most of a side.
SideDescription typical_side(unsigned side_number, unsigned first_file) {
  ImageBuilder builder;
  builder.side("BNCH", side_number, 0xA4, 1);
  // The data adds up to 46,560 bytes a side. These sizes alone place the entries, so write_side()
  // and touched_blocks() find each header at the same offset whatever numbers a side is given.
  const unsigned sizes[8] = {0x00E0, 0x4000, 0x2000, 0x1800, 0x0800, 0x1000, 0x2400, 0x0100};
  const unsigned loads[8] = {0x2800, 0x6000, 0x0000, 0x6000, 0x7800, 0x1000, 0xA000, 0xE000};
  // Kinds 0 to 2 have names in the reference lister; 0x40 has none, so its line ends in [$40?].
  const unsigned kinds[8] = {2, 0, 1, 0, 0, 1, 0, 0x40};
  const char *names[8] = {"KYODAKU-", "MAIN",    "CHR",   "STAGE1",
                          "STAGE2",   "SPRITES", "MUSIC", "SAVE"};
  for (unsigned i = 0; i < 8; ++i)
    builder.file(first_file + i, names[i], loads[i], sizes[i], kinds[i]);
  // Returned by value, so the description outlives the local builder.
  return builder.sides().front();
}

// Writes only the header bytes of each block, so the data stays a hole.
bool write_side(int fd, const SideDescription &side, off_t start) {
  const auto content = ImageBuilder::side_content(side);
  // pwrite() takes its own offset and leaves the descriptor's alone; a short write counts as a
  // failure too.
  if (pwrite(fd, content.data(), SIDE_HEADER_BYTES, start) != SIDE_HEADER_BYTES) return false;
  off_t at = start + SIDE_HEADER_BYTES;
  for (const FileDescription &file : side.files) {
    const auto entry = ImageBuilder::entry_bytes(file);
    if (pwrite(fd, entry.data(), ENTRY_HEAD_BYTES, at) != ENTRY_HEAD_BYTES) return false;
    // Steps over the data without writing it, to where the next entry begins.
    at += static_cast<off_t>(ENTRY_HEAD_BYTES + file.data_size);
  }
  return true;
}

// The blocks the walk reads, one call each: each side's header, and each
// entry's file header with its data block's code.
long walked_blocks(long sides) {
  return sides * static_cast<long>(1 + typical_side(0, 0).files.size());
}

bool write_image(const std::string &path, long sides) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  // The full length is set first: whatever write_side() skips reads as zeros, the last entry's
  // data included.
  bool ok = ftruncate(fd, static_cast<off_t>(sides) * SIDE_BYTES) == 0;
  // File numbers run on from side to side and wrap within a byte: side 31 has 248 to 255, side 32
  // starts at 0 again.
  for (long side = 0; ok && side < sides; ++side)
    ok = write_side(
        fd, typical_side(static_cast<unsigned>(side & 1), static_cast<unsigned>((side * 8) & 0xFF)),
        static_cast<off_t>(side) * SIDE_BYTES);
  // close() comes first so that it runs even after a failed write.
  return close(fd) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: tolvane_bench_images OUTPUT.fds SIDES\n";
    return 1;
  }
  char *end = nullptr;
  const long sides = std::strtol(argv[2], &end, 10);
  if (end == argv[2] || *end != '\0' || sides < 0) {
    std::cerr << "tolvane_bench_images: SIDES is a whole number\n";
    return 1;
  }
  if (!write_image(argv[1], sides)) {
    std::perror(argv[1]);
    return 1;
  }
  std::cout << walked_blocks(sides) << "\n";
  return 0;
}
