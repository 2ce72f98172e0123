// tolvane-scan's walk: every image it takes said exactly as tolvane says
// it, the folders in the order of their names, and no link below an operand
// followed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "published_shapes.h"
#include "scan/text.h"
#include "scan/walk.h"
#include "support/every_shape.h"
#include "support/process.h"
#include "support/scan_run.h"
#include "support/scan_tree.h"
#include "two_side_game.h"

namespace fs = std::filesystem;

namespace tolvane::testing {
namespace {

// The tests of this file, each on the tree of folders they share.
class ScanWalk : public ScanTree {};

// For every image, tolvane-scan's status and lines are tolvane's own status
// and diagnostics, and its listing file is tolvane's standard output, byte for
// byte.
TEST_F(ScanWalk, SaysWhatTolvaneSaysOfEveryImage) {
  // Where the platform has FIFOs, one among the images: no image, and never
  // waited on.
  std::string folder = scratch_directory("shapes");
  std::vector<std::string> names;
  if (is_posix()) {
    folder = fs::u8path(scratch_fifo("fifo.fds")).parent_path().u8string();
    names.push_back("fifo.fds");
  }
  const std::string listings = scratch_directory("listings");
  std::vector<Shape> shapes = every_shape();
  if (is_posix()) {
    // Names that would forge a line if their lines were written as they are.
    shapes.push_back({"forged.fds: OK\nline.fds", published_shape("cut.fds")});
    shapes.push_back({"back\\slash.fds", two_side_game().bytes()});
  }
  for (const Shape &shape : shapes) {
    write_file(folder + SEP + shape.name, shape.bytes);
    names.push_back(shape.name);
  }
  const RunResult scanned = run_scan({"-v", "-o", listings, folder});
  ASSERT_EQ(scanned.status, 1) << scanned.err;
  // Each image's lines, the escape undone, by the longest path they begin with.
  std::map<std::string, std::vector<std::string>> said;
  for (const std::string &line : lines_of(scanned.out, scanned.line_end)) {
    const std::string text = unescaped(line);
    std::string path;
    for (const std::string &name : names) {
      const std::string candidate = folder + SEP + name;
      if (text.rfind(candidate + ": ", 0) == 0 && candidate.size() > path.size()) path = candidate;
    }
    ASSERT_FALSE(path.empty()) << line;
    said[path].push_back(text.substr(path.size() + 2));
  }
  const std::string prefix = tool_real_path() + ": ";
  int attention = 0;
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    const std::string path = folder + SEP + name;
    const RunResult listed = run_tool({path});
    std::vector<std::string> expected;
    if (listed.status == 0 && listed.err.empty() && !listed.out.empty()) {
      expected.push_back("OK");
    } else {
      ++attention;
      for (const std::string &line : lines_of(listed.err, listed.line_end)) {
        ASSERT_EQ(line.rfind(prefix, 0), 0U) << line;
        expected.push_back("status " + std::to_string(listed.status) + ": " +
                           line.substr(prefix.size()));
      }
    }
    // The notes follow the status lines; they are checked on their own below.
    std::vector<std::string> got = said[path];
    while (!got.empty() && got.back().rfind("note: ", 0) == 0) got.pop_back();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(read_whole(listings + SEP + name + ".txt"), listed.out);
  }
  EXPECT_EQ(said.size(), names.size());
  // The closing count; how many of each case, the notes' own test checks.
  EXPECT_EQ(scanned.err.rfind("tolvane-scan: " + std::to_string(attention) + " of " +
                                  std::to_string(names.size()) + " images need attention: ",
                              0),
            0U)
      << scanned.err;
}

TEST_F(ScanWalk, WalksEveryFolderInNameOrder) {
  const std::string a_deep = "a" + SEP + "deep" + SEP + "GAME.FDS";
  const std::string expected =
      at("B.fds") + ": OK\n" +                            //
      at(a_deep) + ": status 4: " + headered + "\n" +     //
      at(a_deep) + ": status 4: Invalid disk header\n" +  //
      at(a_deep) +
      ": note: a 16-byte header in front: -H lists the sides after it, --fixed makes a copy "
      "without it\n" +
      at("a" + SEP + "game.fds") + ": OK\n" +                                //
      at("b" + SEP + "game.fds") + ": status 0: " + cut + "\n" +             //
      at("b" + SEP + "game.fds") + ": note: the last side is cut short, " +  //
      std::to_string(GAME_SIDES_BYTES - game_end()) +                        //
      " bytes missing, none of them a file's: --fixed makes a copy padded with zeros to whole "
      "sides\n" +  //
      at("c.fds" + SEP + "ディスク.fds") +
      ": OK\n" +  //
      at("z.Fds") + ": note: an empty file: no side to list\n";
  const RunResult first = run_scan({"--verbose", root});
  expect_result(
      first, expected,
      "tolvane-scan: 3 of 6 images need attention: 1 with a header, 1 cut short, 1 empty\n", 1);
  // Two runs say the same.
  const RunResult again = run_scan({"--verbose", root});
  EXPECT_EQ(again.out, first.out);
}

TEST_F(ScanWalk, FoldersBelowAreNotFollowedThroughLinks) {
  if (!is_posix()) GTEST_SKIP() << "symbolic links need privileges here";
  const std::string folder = scratch_directory("loops");
  write_file(folder + SEP + "game.fds", two_side_game().bytes());
  // A link back to the folder itself, and one named like an image.
  fs::create_directory_symlink(".", fs::u8path(folder + "/loop"));
  fs::create_directory_symlink(".", fs::u8path(folder + "/loop.fds"));
  expect_result(run_scan({"-v", folder}),
                folder + "/game.fds: OK\n" + folder +
                    "/loop.fds: status 2: Can't open disk image '" + folder + "/loop.fds'\n",
                "tolvane-scan: 1 of 2 images need attention: 1 unreadable\n", 1);
  // Named as an operand, a link is followed.
  expect_result(run_scan({"-v", folder + "/loop"}),
                folder + "/loop/game.fds: OK\n" + folder +
                    "/loop/loop.fds: status 2: Can't open disk image '" + folder +
                    "/loop/loop.fds'\n",
                "tolvane-scan: 1 of 2 images need attention: 1 unreadable\n", 1);
}

// What a walk told its caller, and a move it makes from its image call.
struct Walked {
  std::vector<std::string> images;
  std::vector<std::string> troubles;
  std::function<void()> on_first_image;
};

bool walked_image(void *context, const ImagePlace &place) {
  auto &walked = *static_cast<Walked *>(context);
  walked.images.push_back(place.path.data);
  if (walked.images.size() == 1 && walked.on_first_image) walked.on_first_image();
  return true;
}

void walked_trouble(void *context, const char *message, const char * /*path*/) {
  static_cast<Walked *>(context)->troubles.emplace_back(message);
}

bool leaves_nothing_out(void * /*context*/, const FileIdentity & /*folder*/) { return false; }

// A folder moved elsewhere while the walk is twelve levels below it, past
// the folders it holds: the way back up through ".." leads out of the tree,
// which the walk finds, says, and does not take; nothing outside the tree is
// reported under the tree's names.
TEST_F(ScanWalk, AWalkNeverGoesBackUpIntoAnotherFolder) {
  if (!is_posix()) GTEST_SKIP() << "the walk climbs back through '..' on POSIX";
  const std::string tree = scratch_directory("moved-tree");
  const std::string outside = scratch_directory("moved-outside");
  std::string deep = tree + SEP + "a";
  for (int level = 0; level < 12; ++level) deep += SEP + "l";
  fs::create_directories(fs::u8path(deep));
  const auto game = two_side_game().bytes();
  write_file(deep + SEP + "x.fds", game);
  write_file(tree + SEP + "b.fds", game);
  write_file(outside + SEP + "b.fds", game);
  Walked walked;
  walked.on_first_image = [&] {
    fs::rename(fs::u8path(tree + SEP + "a"), fs::u8path(outside + SEP + "a"));
  };
  Text path;
  const WalkCalls calls{&walked, walked_image, walked_trouble, leaves_nothing_out};
  std::size_t found = 0;
  EXPECT_TRUE(walk_operand(calls, tree.c_str(), true, path, &found));
  release(path);
  EXPECT_EQ(walked.images, std::vector<std::string>{deep + SEP + "x.fds"});
  EXPECT_EQ(walked.troubles, std::vector<std::string>{"cannot go back up to folder '" + tree +
                                                      "': it was moved during the scan"});
}

}  // namespace
}  // namespace tolvane::testing
