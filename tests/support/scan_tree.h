// The tree of folders that several of tolvane-scan's tests walk: images in
// folders, a folder named like an image, a file of another name, an empty
// folder, and names in another script.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "published_shapes.h"
#include "support/scan_run.h"
#include "two_side_game.h"

namespace tolvane::testing {

// A tree of folders: what is taken, in which order, and where listings go.
class ScanTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root = scratch_directory("collection");
    const auto game = two_side_game().bytes();
    const auto shape = published_shape;
    for (const std::string &folder :
         std::vector<std::string>{"a", "a" + SEP + "deep", "b", "c.fds", "empty"})
      std::filesystem::create_directory(std::filesystem::u8path(root + SEP + folder));
    write_file(root + SEP + "a" + SEP + "game.fds", game);
    write_file(root + SEP + "a" + SEP + "deep" + SEP + "GAME.FDS", shape("headered.fds"));
    write_file(root + SEP + "b" + SEP + "game.fds", shape("cut.fds"));
    write_file(root + SEP + "b" + SEP + "notes.txt", shape("cut.fds"));
    write_file(root + SEP + "c.fds" + SEP + "ディスク.fds", game);
    write_file(root + SEP + "z.Fds", shape("empty.fds"));
    // Byte order puts capitals first: B.fds before a/.
    write_file(root + SEP + "B.fds", game);
    headered = std::to_string(game_end() + 16 - SIDE_BYTES) + " excessive bytes";
    cut = std::to_string(game_end() - SIDE_BYTES) + " excessive bytes";
  }
  std::string at(const std::string &below) const { return root + SEP + below; }

  std::string root, headered, cut;
};

}  // namespace tolvane::testing
