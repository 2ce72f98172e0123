// tolvane-scan's outputs: no listing or copy takes the place of an image the
// scan checks, nor of a file it wrote itself in the same run; its output
// folders are left out of its walk; depth is bounded by no descriptor limit;
// and a reader that goes away leaves no file of the scan's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/platform.h"
#include "fuzz/seeds.h"
#include "image_builder.h"
#include "large_image.h"
#include "published_shapes.h"
#include "scan/notes.h"
#include "support/broken_game.h"
#include "support/faulty_stream.h"
#include "support/process.h"
#include "support/scan_run.h"
#include "support/scan_tree.h"
#include "two_side_game.h"

namespace fs = std::filesystem;

namespace tolvane::testing {
namespace {

std::string bytes_of(const std::vector<std::uint8_t> &bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Every file below `root` whose name is one of the scan's temporary files.
std::vector<std::string> temporary_files(const std::string &root) {
  std::vector<std::string> found;
  if (!fs::exists(fs::u8path(root))) return found;
  for (const auto &entry : fs::recursive_directory_iterator(fs::u8path(root)))
    if (entry.path().filename().u8string().rfind(".tolvane-scan-", 0) == 0)
      found.push_back(entry.path().u8string());
  return found;
}

// Each way an output could take an image's place or another output's: said
// as trouble naming both, and the image and the first output left as they
// were.
TEST(Outputs, NoOutputTakesTheDataOfAnImageOrOfAnotherOutput) {
  const auto headered = published_shape("headered.fds");
  const auto cut = published_shape("cut.fds");
  const auto game = two_side_game().bytes();

  // A copy into a folder inside the tree scanned, where another image lies.
  const std::string games = scratch_directory("games");
  for (const std::string &folder : {std::string("a"), std::string("b"), "b" + SEP + "a"})
    fs::create_directory(fs::u8path(games + SEP + folder));
  write_file(games + SEP + "a" + SEP + "x.fds", headered);
  write_file(games + SEP + "b" + SEP + "a" + SEP + "x.fds", cut);
  const std::string fixed = games + SEP + "b";
  const RunResult into_tree = run_scan({"-v", "--fixed", fixed, games});
  EXPECT_EQ(into_tree.status, 2);
  EXPECT_EQ(lines_of(into_tree.err, into_tree.line_end).front(),
            "tolvane-scan: cannot write copy '" + fixed + SEP + "a" + SEP +
                "x.fds': a file of other bytes is there, left as it is");
  EXPECT_EQ(read_whole(games + SEP + "b" + SEP + "a" + SEP + "x.fds"), bytes_of(cut));
  // The copies' folder is no part of the collection: its image is not walked.
  EXPECT_EQ(into_tree.out.find(fixed + SEP + "a" + SEP + "x.fds: "), std::string::npos);

  // A listing in the place of an image named as an operand.
  const std::string here = scratch_directory("operands");
  const std::string named_txt = here + SEP + "game.txt";
  write_file(named_txt, cut);
  const std::string other = scratch_directory("other") + SEP + "game";
  write_file(other, game);
  const RunResult over_operand = run_scan({"-o", here, named_txt, other});
  EXPECT_EQ(over_operand.status, 2);
  EXPECT_EQ(lines_of(over_operand.err, over_operand.line_end).front(),
            "tolvane-scan: cannot write listing '" + named_txt + "': it would replace the image '" +
                named_txt + "'");
  EXPECT_EQ(read_whole(named_txt), bytes_of(cut));

  // -o and --fixed naming one folder: refused before anything is written.
  const std::string shared = scratch_directory("shared");
  const std::string a = shared + SEP + "a.fds";
  const std::string a_txt = shared + SEP + "a.fds.txt";
  write_file(a, game);
  write_file(a_txt, headered);
  const std::string both = shared + SEP + "out";
  expect_result(run_scan({"-o", both, "--fixed", both, a, a_txt}), "",
                "tolvane-scan: -o '" + both + "' and --fixed '" + both +
                    "' name one folder: a listing and a copy could share a file\n",
                2);
  EXPECT_FALSE(fs::exists(fs::u8path(both)));
  // The same folder named two ways, before it is there, and once it is:
  // refused the same way, before anything is written.
  for (const std::string &spelled :
       {both + SEP + ".", both + SEP, both + SEP + ".." + SEP + "out", both + SEP + "." + SEP}) {
    SCOPED_TRACE(spelled);
    for (const bool there : {false, true}) {
      if (there) fs::create_directories(fs::u8path(both));
      expect_result(run_scan({"-o", both, "--fixed", spelled, a, a_txt}), "",
                    "tolvane-scan: -o '" + both + "' and --fixed '" + spelled +
                        "' name one folder: a listing and a copy could share a file\n",
                    2);
      EXPECT_EQ(fs::exists(fs::u8path(both)), there);
      if (there) {
        EXPECT_TRUE(fs::is_empty(fs::u8path(both)));
      }
      fs::remove_all(fs::u8path(both));
    }
  }
  // One folder under two names that only the system can tell (a link).
  if (is_posix()) {
    const std::string linked = shared + SEP + "linked";
    fs::create_directory(fs::u8path(both));
    fs::create_directory_symlink(fs::u8path("out"), fs::u8path(linked));
    expect_result(run_scan({"-o", both, "--fixed", linked, a, a_txt}), "",
                  "tolvane-scan: -o '" + both + "' and --fixed '" + linked +
                      "' name one folder: a listing and a copy could share a file\n",
                  2);
    EXPECT_TRUE(fs::is_empty(fs::u8path(both)));
  }
  EXPECT_EQ(temporary_files(both), std::vector<std::string>{});
}

// A second run with its copies' folder inside the tree says what the first
// said: the folder is left out of the walk, and the copies there, the very
// bytes of the new ones, stay as they are.
TEST(Outputs, OutputFoldersAreLeftOutOfTheWalk) {
  const std::string games = scratch_directory("g2");
  for (const char *name : {"headered.fds", "cut.fds", "whole.fds", "empty.fds"})
    write_file(games + SEP + name, published_shape(name));
  const std::string fixed = games + SEP + "zz";
  const std::string listings = games + SEP + "listings";
  const RunResult first = run_scan({"-o", listings, "--fixed", fixed, games});
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(lines_of(first.err, first.line_end).back(),
            "tolvane-scan: 3 of 4 images need attention: 1 with a header, 1 cut short, 1 empty");
  const RunResult second = run_scan({"-o", listings, "--fixed", fixed, games});
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(second.err, first.err);
  EXPECT_EQ(second.status, 1);
}

// A tree of 300 levels under a limit of 64 descriptors, with its listings
// and copies written as deep: the walk holds only a few folders open, and
// each output folder only while a file goes into it.
TEST(Outputs, DepthIsBoundedByNoDescriptorLimit) {
  if (!is_posix() || runs_under_emulator())
    GTEST_SKIP() << "a descriptor limit is set by the POSIX shell here";
  const std::string root = scratch_directory("levels");
  std::string below;
  for (int level = 0; level < 300; ++level) below += "l" + SEP;
  fs::create_directories(fs::u8path(root + SEP + below));
  write_file(root + SEP + below + "x.fds", published_shape("cut.fds"));
  write_file(root + SEP + "l" + SEP + "y.fds", published_shape("headered.fds"));
  const std::string listings = scratch_directory("levels-listings");
  const std::string fixed = scratch_directory("levels-fixed");
  RunOptions limited;
  limited.executable = "/bin/sh";
  const RunResult scanned = run_tool({"-c", "ulimit -n 64; exec \"$0\" \"$@\"", scan_path(), "-o",
                                      listings, "--fixed", fixed, root},
                                     limited);
  EXPECT_EQ(scanned.status, 1) << scanned.err;
  EXPECT_EQ(scanned.err,
            "tolvane-scan: 2 of 2 images need attention: 1 with a header, 1 cut short\n");
  EXPECT_EQ(read_whole(listings + SEP + below + "x.fds.txt"),
            run_tool({root + SEP + below + "x.fds"}).out);
  EXPECT_TRUE(fs::exists(fs::u8path(fixed + SEP + below + "x.fds")));
  EXPECT_TRUE(fs::exists(fs::u8path(fixed + SEP + "l" + SEP + "y.fds")));
}

// A reader that goes away after the first line: the scan ends as tolvane
// does, by the signal, or with SIGPIPE ignored by status 2 and the message
// for a lost output, and leaves no temporary file in either tree. The
// images' long names make the scan's lines far more than a pipe holds
// (64 KiB), so that it is still writing when the reader has gone, however
// the two are scheduled.
TEST(Outputs, AReaderThatGoesAwayLeavesNoFileOfTheScans) {
  if (!is_posix() || runs_under_emulator())
    GTEST_SKIP() << "a pipe's reader is made to go away by the POSIX shell here";
  const std::string games = scratch_directory("piped");
  for (int image = 0; image < 120; ++image)
    write_file(games + SEP + std::string(230, 'n') + std::to_string(image) + ".fds",
               published_shape("headered.fds"));
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE as it comes");
    const std::string listings = scratch_directory("piped-listings");
    const std::string fixed = scratch_directory("piped-fixed");
    RunOptions shell;
    shell.executable = "/bin/sh";
    const std::string trap = ignored ? "trap '' PIPE; " : "";
    const RunResult piped = run_tool(
        {"-c", trap + "(\"$0\" \"$@\" 2>&1; echo \"status $?\" >&2) | head -c 1 >/dev/null; exit 0",
         scan_path(), "-o", listings, "--fixed", fixed, games},
        shell);
    EXPECT_EQ(temporary_files(listings), std::vector<std::string>{});
    EXPECT_EQ(temporary_files(fixed), std::vector<std::string>{});
    if (ignored) {
      EXPECT_EQ(piped.err, "status 2\n");
    } else {
      EXPECT_EQ(piped.err, "status 141\n");
    }
  }
}

TEST_F(ScanTree, ListingsMirrorTheTree) {
  const std::string listings = scratch_directory("listings");
  const RunResult scanned = run_scan({"-o", listings, root});
  EXPECT_EQ(scanned.status, 1);
  std::vector<std::string> written;
  for (const auto &entry : fs::recursive_directory_iterator(fs::u8path(listings)))
    if (entry.is_regular_file())
      written.push_back(entry.path().u8string().substr(listings.size() + 1));
  std::sort(written.begin(), written.end());
  const std::vector<std::string> expected = {"B.fds.txt",
                                             "a" + SEP + "deep" + SEP + "GAME.FDS.txt",
                                             "a" + SEP + "game.fds.txt",
                                             "b" + SEP + "game.fds.txt",
                                             "c.fds" + SEP + "ディスク.fds.txt",
                                             "z.Fds.txt"};
  EXPECT_EQ(written, expected);
  // A folder of no image gets no folder of listings.
  EXPECT_FALSE(fs::exists(fs::u8path(listings + SEP + "empty")));
  // The same name in two folders: two listings, each its own image's.
  EXPECT_EQ(read_whole(listings + SEP + "a" + SEP + "game.fds.txt"),
            run_tool({at("a" + SEP + "game.fds")}).out);
  EXPECT_EQ(read_whole(listings + SEP + "b" + SEP + "game.fds.txt"),
            run_tool({at("b" + SEP + "game.fds")}).out);
  // An image named alone: its listing by its own name, in a folder made with
  // the folders above it, as mkdir -p makes them.
  const std::string alone = scratch_directory("alone") + SEP + "not" + SEP + "yet";
  EXPECT_EQ(run_scan({"-o", alone, at("b" + SEP + "game.fds")}).status, 1);
  EXPECT_EQ(read_whole(alone + SEP + "game.fds.txt"), run_tool({at("b" + SEP + "game.fds")}).out);
}

// A listing whose writing fails (here at a file size limit, as on a full
// disk) is the scan's trouble: no part of it stays, neither under its name
// nor as a file of the scan's own, and the image is still judged whole.
TEST(HostileTree, ListingCutShortLeavesNothing) {
  if (!is_posix() || runs_under_emulator())
    GTEST_SKIP() << "a file size limit is set by the POSIX shell here";
  // A coverage build writes its profile as the program ends, past the limit.
  if (std::getenv("LLVM_PROFILE_FILE") != nullptr)
    GTEST_SKIP() << "the coverage profile would pass the file size limit";
  const std::string games = scratch_directory("limited");
  const std::string listings = scratch_directory("limited-listings");
  // A listing of 2 KiB, past the limit of 512 bytes, and one within it.
  ImageBuilder many;
  many.side("MANY");
  for (unsigned file = 0; file < 50; ++file) many.file(file, "FILE", 0x6000, 0x10);
  write_file(games + "/big.fds", many.bytes());
  write_file(games + "/game.fds",
             ImageBuilder().side("GAME").file(0, "MAIN", 0x6000, 0x10).bytes());
  write_file(listings + "/big.fds.txt", {'o', 'l', 'd'});
  RunOptions limited;
  limited.executable = "/bin/sh";
  const RunResult scanned = run_tool({"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"",
                                      scan_path(), "-v", "-o", listings, games},
                                     limited);
  expect_result(
      scanned, games + "/big.fds: OK\n" + games + "/game.fds: OK\n",
      "tolvane-scan: cannot write listing '" + listings + "/big.fds.txt': File too large\n", 2);
  // What stood at the listing's name stays; the game's listing is whole.
  EXPECT_EQ(read_whole(listings + "/big.fds.txt"), "old");
  EXPECT_EQ(read_whole(listings + "/game.fds.txt"), run_tool({games + "/game.fds"}).out);
  std::vector<std::string> left;
  for (const auto &entry : fs::directory_iterator(fs::u8path(listings)))
    left.push_back(entry.path().filename().u8string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"big.fds.txt", "game.fds.txt"}));
}

}  // namespace
}  // namespace tolvane::testing
