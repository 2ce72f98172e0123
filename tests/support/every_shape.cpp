// Every image the suite builds, for the tests that hold tolvane-scan to tolvane.
#include "support/every_shape.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/seeds.h"
#include "image_builder.h"
#include "support/broken_game.h"
#include "support/scan_run.h"
#include "two_side_game.h"

namespace fs = std::filesystem;

namespace tolvane::testing {

// Every image the suite builds: the game whole and broken one check at a
// time, the shapes of published images and their near misses, the fuzzer's
// seeds and past findings, and the game cut at the lengths where the walk
// changes course.
std::vector<Shape> every_shape() {
  std::vector<Shape> shapes = published_shapes();
  const auto game = two_side_game().bytes();
  int index = 0;
  for (const BrokenByte &broken : broken_game_bytes()) {
    auto bytes = game;
    bytes[broken.offset] = broken.value;
    shapes.push_back({"broken-" + std::to_string(index++) + ".fds", bytes});
  }
  // Disk and file names of control and high bytes: a listing written to a
  // file keeps them, as tolvane writes them into a pipe.
  shapes.push_back({"odd-name-bytes.fds",
                    ImageBuilder()
                        .side(std::string("\x1b\x9b\xff\x01", 4))
                        .file(0, std::string("\x1b[2J\x07\x7f\x80\xff", 8), 0x6000, 0x10)
                        .file(1, std::string("\xe3\x83\x87\xe3\x82\xa3\x0a\x0d", 8), 0x6010, 0x10)
                        .bytes()});
  for (const Seed &seed : fuzz_seeds())
    shapes.push_back({"seed-" + seed.name + ".fds", seed.bytes});
  std::error_code ignored;
  for (const auto &entry : fs::directory_iterator(TOLVANE_FUZZ_REGRESSIONS, ignored)) {
    const std::string bytes = read_whole(entry.path().u8string());
    shapes.push_back({"regression-" + entry.path().filename().u8string() + ".fds",
                      std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
  }
  for (const std::size_t length :
       {std::size_t{1}, std::size_t{57}, std::size_t{58}, std::size_t{SIDE_BYTES - 1},
        std::size_t{SIDE_BYTES}, std::size_t{SIDE_BYTES + 58}, game.size() - 1}) {
    shapes.push_back({"cut-at-" + std::to_string(length) + ".fds",
                      std::vector<std::uint8_t>(
                          game.begin(), game.begin() + static_cast<std::ptrdiff_t>(length))});
  }
  return shapes;
}

}  // namespace tolvane::testing
