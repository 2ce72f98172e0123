// tolvane-scan's outputs: no listing or copy takes the place of an image the
// scan checks, nor of a file it wrote itself in the same run; its output
// folders are left out of its walk; depth is bounded by no descriptor limit;
// and a reader that goes away leaves no file of the scan's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "image_builder.h"
#include "large_image.h"
#include "published_shapes.h"
#include "scan/outputs.h"
#include "scan/text.h"
#include "support/process.h"
#include "support/scan_run.h"
#include "support/scan_tree.h"
#include "two_side_game.h"

namespace fs = std::filesystem;

namespace tolvane::testing {
namespace {

// The tests of this file, each on the tree of folders they share.
class ScanOutputs : public ScanTree {};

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
TEST_F(ScanOutputs, NoOutputTakesTheDataOfAnImageOrOfAnotherOutput) {
  const auto headered_shape = published_shape("headered.fds");
  const auto cut_shape = published_shape("cut.fds");
  const auto game = two_side_game().bytes();

  // A copy into a folder inside the tree scanned, where another image lies.
  const std::string games = scratch_directory("games");
  for (const std::string &folder : {std::string("a"), std::string("b"), "b" + SEP + "a"})
    fs::create_directory(fs::u8path(games + SEP + folder));
  write_file(games + SEP + "a" + SEP + "x.fds", headered_shape);
  write_file(games + SEP + "b" + SEP + "a" + SEP + "x.fds", cut_shape);
  const std::string fixed = games + SEP + "b";
  const RunResult into_tree = run_scan({"-v", "--fixed", fixed, games});
  EXPECT_EQ(into_tree.status, 2);
  EXPECT_EQ(lines_of(into_tree.err, into_tree.line_end).front(),
            "tolvane-scan: cannot write copy '" + fixed + SEP + "a" + SEP +
                "x.fds': a file of other bytes is there, left as it is");
  EXPECT_EQ(read_whole(games + SEP + "b" + SEP + "a" + SEP + "x.fds"), bytes_of(cut_shape));
  // The copies' folder is no part of the collection: its image is not walked.
  EXPECT_EQ(into_tree.out.find(fixed + SEP + "a" + SEP + "x.fds: "), std::string::npos);

  // A listing in the place of an image named as an operand.
  const std::string here = scratch_directory("operands");
  const std::string named_txt = here + SEP + "game.txt";
  write_file(named_txt, cut_shape);
  const std::string other = scratch_directory("other") + SEP + "game";
  write_file(other, game);
  const RunResult over_operand = run_scan({"-o", here, named_txt, other});
  EXPECT_EQ(over_operand.status, 2);
  EXPECT_EQ(lines_of(over_operand.err, over_operand.line_end).front(),
            "tolvane-scan: cannot write listing '" + named_txt + "': it would replace the image '" +
                named_txt + "'");
  EXPECT_EQ(read_whole(named_txt), bytes_of(cut_shape));

  // -o and --fixed naming one folder: refused before anything is written.
  const std::string shared = scratch_directory("shared");
  const std::string a = shared + SEP + "a.fds";
  const std::string a_txt = shared + SEP + "a.fds.txt";
  write_file(a, game);
  write_file(a_txt, headered_shape);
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
TEST_F(ScanOutputs, OutputFoldersAreLeftOutOfTheWalk) {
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
TEST_F(ScanOutputs, DepthIsBoundedByNoDescriptorLimit) {
  if (!is_posix() || runs_under_emulator())
    GTEST_SKIP() << "a descriptor limit is set by the POSIX shell here";
  const std::string levels = scratch_directory("levels");
  std::string below;
  for (int level = 0; level < 300; ++level) below += "l" + SEP;
  fs::create_directories(fs::u8path(levels + SEP + below));
  write_file(levels + SEP + below + "x.fds", published_shape("cut.fds"));
  write_file(levels + SEP + "l" + SEP + "y.fds", published_shape("headered.fds"));
  const std::string listings = scratch_directory("levels-listings");
  const std::string fixed = scratch_directory("levels-fixed");
  RunOptions limited;
  limited.executable = "/bin/sh";
  const RunResult scanned = run_tool({"-c", "ulimit -n 64; exec \"$0\" \"$@\"", scan_path(), "-o",
                                      listings, "--fixed", fixed, levels},
                                     limited);
  EXPECT_EQ(scanned.status, 1) << scanned.err;
  EXPECT_EQ(scanned.err,
            "tolvane-scan: 2 of 2 images need attention: 1 with a header, 1 cut short\n");
  EXPECT_EQ(read_whole(listings + SEP + below + "x.fds.txt"),
            run_tool({levels + SEP + below + "x.fds"}).out);
  EXPECT_TRUE(fs::exists(fs::u8path(fixed + SEP + below + "x.fds")));
  EXPECT_TRUE(fs::exists(fs::u8path(fixed + SEP + "l" + SEP + "y.fds")));
}

// A reader that goes away after the first line: the scan ends as tolvane
// does, by the signal, or with SIGPIPE ignored by status 2 and the message
// for a lost output, and leaves no temporary file in either tree. The
// images' long names make the scan's lines far more than a pipe holds
// (64 KiB), so that it is still writing when the reader has gone, however
// the two are scheduled.
TEST_F(ScanOutputs, AReaderThatGoesAwayLeavesNoFileOfTheScans) {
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

TEST_F(ScanOutputs, ListingsMirrorTheTree) {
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
TEST_F(ScanOutputs, ListingCutShortLeavesNothing) {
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

// Runs `script` in /bin/sh with the scan's path as $0 and `arguments` as
// "$@": its streams and status are the shell's.
RunResult run_shell(const std::string &script, const std::vector<std::string> &arguments = {}) {
  RunOptions shell;
  shell.executable = "/bin/sh";
  std::vector<std::string> words = {"-c", script, scan_path()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return run_tool(words, shell);
}

// True when the shell says yes to `test` (a command line), as root here.
bool can(const std::string &test) {
  return is_posix() && !runs_under_emulator() &&
         run_shell("[ \"$(id -u)\" = 0 ] && " + test + " >/dev/null 2>&1").status == 0;
}

// A folder mounted for a test, unmounted when the test ends however it ends.
struct Mounted {
  std::string unmount;
  ~Mounted() {
    if (!unmount.empty()) run_shell(unmount);
  }
};

// A FAT stick mounted through FUSE, as many desktops mount one: it folds
// case, and gives one file another inode under each spelling. Two images
// whose outputs fall on one name there lose nothing: the second is trouble,
// named with the first; an image named as an operand stays as it is.
TEST_F(ScanOutputs, ACaseBlindStickLosesNothing) {
  if (!can("command -v fusefat && command -v mkfs.vfat && [ -c /dev/fuse ]"))
    GTEST_SKIP() << "needs root, /dev/fuse, fusefat and mkfs.vfat (dosfstools)";
  const std::string place = scratch_directory("stick");
  const std::string stick = place + "/mounted";
  fs::create_directory(fs::u8path(stick));
  const RunResult mounted = run_shell(
      "truncate -s 8M \"$1/fat.img\" && mkfs.vfat \"$1/fat.img\" && "
      "fusefat -o rw+ \"$1/fat.img\" \"$2\"",
      {place, stick});
  if (mounted.status != 0) GTEST_SKIP() << "FUSE would not mount here: " << mounted.err;
  const Mounted guard{"fusermount -u '" + stick + "'"};
  const std::string games = scratch_directory("stick-games");
  for (const char *folder : {"a", "b"}) fs::create_directory(fs::u8path(games + "/" + folder));
  const auto game = two_side_game().bytes();
  const auto headered_shape = published_shape("headered.fds");
  auto other_headered = headered_shape;
  other_headered.back() ^= 0xFF;

  // Two listings on one name.
  write_file(games + "/a/Game.fds", game);
  write_file(games + "/b/game.fds", published_shape("cut.fds"));
  const std::string out = stick + "/out";
  const RunResult listed = run_scan({"-o", out, games + "/a/Game.fds", games + "/b/game.fds"});
  EXPECT_EQ(listed.status, 2);
  EXPECT_EQ(lines_of(listed.err, listed.line_end).front(),
            "tolvane-scan: cannot write listing '" + out +
                "/game.fds.txt': it would replace the listing '" + out +
                "/Game.fds.txt' written in this run");
  EXPECT_EQ(read_whole(out + "/Game.fds.txt"), run_tool({games + "/a/Game.fds"}).out);

  // Two copies on one name.
  write_file(games + "/a/Game.fds", headered_shape);
  write_file(games + "/b/game.fds", other_headered);
  const std::string fix = stick + "/fix";
  const RunResult fixed = run_scan({"--fixed", fix, games + "/a/Game.fds", games + "/b/game.fds"});
  const std::string alone = scratch_directory("stick-alone");
  run_scan({"--fixed", alone, games + "/a/Game.fds"});
  EXPECT_EQ(fixed.status, 2);
  EXPECT_NE(fixed.err.find("tolvane-scan: cannot write copy '" + fix +
                           "/game.fds': it would replace the copy '" + fix +
                           "/Game.fds' written in this run"),
            std::string::npos)
      << fixed.err;
  EXPECT_EQ(read_whole(fix + "/Game.fds"), read_whole(alone + "/Game.fds"));

  // A listing on the name of an image named as an operand.
  const std::string op = stick + "/op";
  fs::create_directory(fs::u8path(op));
  write_file(op + "/X.FDS.TXT", headered_shape);
  write_file(games + "/x.fds", game);
  const RunResult over = run_scan({"-o", op, games + "/x.fds", op + "/X.FDS.TXT"});
  EXPECT_EQ(over.status, 2) << over.err;
  EXPECT_EQ(read_whole(op + "/X.FDS.TXT"), bytes_of(headered_shape));
  EXPECT_EQ(temporary_files(stick), std::vector<std::string>{});
}

// Bind mounts, as a tree others share may hold them: one inside the copies'
// folder that leads back into the collection, and one that makes a loop.
// Neither replaces an image, and the loop is told once and walked once.
TEST_F(ScanOutputs, BindMountsChangeNothing) {
  if (!can("command -v mount && command -v umount")) GTEST_SKIP() << "needs root and mount";
  const std::string games = scratch_directory("bound");
  for (const char *folder : {"a", "b", "sub", "sub/loop"})
    fs::create_directory(fs::u8path(games + "/" + folder));
  // Sound, and not the bytes of the copy (a file's data changed).
  auto sound = two_side_game().bytes();
  sound[1000] ^= 0xFF;
  write_file(games + "/a/x.fds", sound);
  write_file(games + "/b/x.fds", published_shape("headered.fds"));
  const std::string fix = scratch_directory("bound-fix");
  fs::create_directory(fs::u8path(fix + "/b"));
  const RunResult bound = run_shell(
      "mount --bind \"$1/a\" \"$2/b\" && mount --bind \"$1\" \"$1/sub/loop\"", {games, fix});
  const Mounted guard{"umount '" + games + "/sub/loop'; umount '" + fix + "/b'"};
  if (bound.status != 0) GTEST_SKIP() << "no bind mount here: " << bound.err;
  const RunResult scanned = run_scan({"-H", "--fixed", fix, games});
  EXPECT_EQ(scanned.status, 2);
  EXPECT_EQ(scanned.err,
            with_line_ends("tolvane-scan: cannot write copy '" + fix +
                               "/b/x.fds': a file of other bytes is there, left as it is\n"
                               "tolvane-scan: folder '" +
                               games + "/sub/loop' is a loop: it is the folder '" + games +
                               "' above it\n"
                               "tolvane-scan: 1 of 2 images need attention: 1 cut short\n",
                           scanned.line_end));
  EXPECT_EQ(read_whole(games + "/a/x.fds"), bytes_of(sound));
}

// The listings' folder swapped for a link while the scan writes into it,
// held on a full pipe: the rest of the listings still go into the folder it
// opened, none into the link's target.
TEST_F(ScanOutputs, AFolderSwappedDuringTheScanChangesNothing) {
  if (!is_posix() || runs_under_emulator())
    GTEST_SKIP() << "the scan is held on a pipe by the POSIX shell here";
  const std::string games = scratch_directory("swapped");
  const std::string first = games + "/00/" + std::string(200, 'n') + "0.fds";
  for (int folder = 0; folder < 30; ++folder)
    fs::create_directory(
        fs::u8path(games + "/" + (folder < 10 ? "0" : "") + std::to_string(folder)));
  write_file(first, two_side_game().bytes());
  // 600 images in 30 folders, their lines far more than a pipe holds.
  for (int image = 1; image < 600; ++image) {
    const std::string folder = (image / 20 < 10 ? "0" : "") + std::to_string(image / 20);
    fs::create_hard_link(fs::u8path(first),
                         fs::u8path(games + "/" + folder + "/" + std::string(200, 'n') +
                                    std::to_string(image) + ".fds"));
  }
  const std::string place = scratch_directory("swapped-out");
  const RunResult run = run_shell(
      "\"$0\" -v -o \"$2/out\" \"$1\" | { head -c 1 >/dev/null; mv \"$2/out\" \"$2/kept\"; "
      "mkdir \"$2/elsewhere\"; ln -s elsewhere \"$2/out\"; cat >/dev/null; }",
      {games, place});
  EXPECT_EQ(run.status, 0) << run.err;
  std::size_t kept = 0;
  for (const auto &entry : fs::recursive_directory_iterator(fs::u8path(place + "/kept")))
    if (entry.is_regular_file()) ++kept;
  EXPECT_EQ(kept, 600U);
  EXPECT_TRUE(fs::is_empty(fs::u8path(place + "/elsewhere")));
}

// A copies' folder 4,100 levels below the collection, deeper than any climb
// back would go, holding an image where a copy would go: the image stays.
TEST_F(ScanOutputs, ACopyFarBelowTheCollectionReplacesNothing) {
  if (!is_posix()) GTEST_SKIP() << "the test's C runtime enters no folder past MAX_PATH";
  const std::string far = scratch_directory("far");
  const auto sound = two_side_game().bytes();
  write_file(far + "/x.fds", published_shape("headered.fds"));
  // Sound, and not the bytes of the copy (a file's data changed).
  auto other = sound;
  other[1000] ^= 0xFF;
  const fs::path was = fs::current_path();
  fs::current_path(fs::u8path(far));
  for (int level = 0; level < 4100; ++level) {
    fs::create_directory("l");
    fs::current_path("l");
  }
  write_file("x.fds", other);
  // The collection by a link from down here: no path from here reaches it.
  fs::create_directory_symlink(fs::u8path(far), "up");
  const RunResult scanned = run_scan({"--fixed", ".", "up"});
  const std::string kept = read_whole("x.fds");
  fs::remove("up");
  fs::remove("x.fds");
  for (int level = 0; level < 4100; ++level) {
    fs::current_path("..");
    fs::remove("l");
  }
  fs::current_path(was);
  EXPECT_EQ(scanned.status, 2);
  EXPECT_EQ(lines_of(scanned.err, scanned.line_end).front(),
            "tolvane-scan: cannot write copy './x.fds': a file of other bytes is there, left as "
            "it is");
  EXPECT_TRUE(kept == bytes_of(other));
}

// Where the system has no rename that refuses to replace (renameat2 says
// EINVAL, as on some file systems), the file is linked into place, and
// where links are refused too (FAT), copied to a file made new: either way
// a file of the user's stays, and the listing is whole. The calls are failed
// by strace.
TEST_F(ScanOutputs, EveryWayOfRenamingReplacesNothing) {
  if (!is_posix() || runs_under_emulator() || run_shell("command -v strace").status != 0)
    GTEST_SKIP() << "needs strace";
  const std::string games = scratch_directory("renames");
  write_file(games + "/a.fds", two_side_game().bytes());
  write_file(games + "/b.fds", published_shape("cut.fds"));
  const struct {
    const char *label;
    const char *faults;
  } ways[] = {{"a link", "-e inject=renameat2:error=EINVAL"},
              {"a copy", "-e inject=renameat2:error=EINVAL -e inject=linkat:error=EPERM"}};
  for (const auto &way : ways) {
    SCOPED_TRACE(way.label);
    const std::string out = scratch_directory("renames-out");
    write_file(out + "/b.fds.txt", {'m', 'i', 'n', 'e'});
    const RunResult scanned =
        run_shell(std::string(
                      // LeakSanitizer, in a sanitizer's build, cannot work under strace.
                      "ASAN_OPTIONS=detect_leaks=0 strace -qq -f -o /dev/null ") +
                      way.faults + " \"$0\" -o \"$1\" \"$2\"",
                  {out, games});
    EXPECT_EQ(scanned.status, 2);
    EXPECT_EQ(scanned.err, with_line_ends("tolvane-scan: cannot write listing '" + out +
                                              "/b.fds.txt': a file that is no listing is there, "
                                              "left as it is\n"
                                              "tolvane-scan: 1 of 2 images need attention: 1 "
                                              "cut short\n",
                                          scanned.line_end));
    EXPECT_EQ(read_whole(out + "/a.fds.txt"), run_tool({games + "/a.fds"}).out);
    EXPECT_EQ(read_whole(out + "/b.fds.txt"), "mine");
    EXPECT_EQ(temporary_files(out), std::vector<std::string>{});
  }
}

// A scan ended by a signal in mid-scan, a listing in flight: it ends as the
// signal would, and leaves no file of its own.
TEST_F(ScanOutputs, ASignalLeavesNoFileOfTheScans) {
  if (!is_posix() || runs_under_emulator())
    GTEST_SKIP() << "signals are sent by the POSIX shell here";
  // Images of 32,800 sides, each walked for some milliseconds while its
  // listing is written.
  const std::string games = scratch_directory("signalled");
  const std::string first = games + "/10.fds";
  ASSERT_TRUE(write_large_image(first, 32800));
  for (int link = 11; link < 90; ++link)
    fs::create_hard_link(fs::u8path(first),
                         fs::u8path(games + "/" + std::to_string(link) + ".fds"));
  const std::map<std::string, int> numbers = {{"TERM", 15}, {"INT", 2}, {"HUP", 1}, {"PIPE", 13}};
  for (const auto &[name, number] : numbers) {
    SCOPED_TRACE(name);
    const std::string listings = scratch_directory("signalled-listings");
    // Each signal as it comes: a shell's background job would ignore SIGINT.
    const RunResult run = run_shell(
        "env --default-signal \"$0\" -o \"$1\" \"$2\" >/dev/null 2>&1 & sleep 0.3; kill -" + name +
            " $!; wait $!; echo \"status $?\"",
        {listings, games});
    EXPECT_EQ(temporary_files(listings), std::vector<std::string>{});
    EXPECT_EQ(run.out, "status " + std::to_string(128 + number) + "\n");
  }
}

// A chain of 300 folders, an image in each, with -o: its folders are made
// once each, however the walk goes up and down, as the walk opens its own.
TEST_F(ScanOutputs, DepthCostsNoMoreThanTheWalks) {
  if (!is_posix() || runs_under_emulator() || run_shell("command -v strace").status != 0)
    GTEST_SKIP() << "needs strace";
  const std::string chain = scratch_directory("chain");
  std::string below;
  const auto game = two_side_game().bytes();
  write_file(chain + "/x.fds", game);
  for (int level = 0; level < 300; ++level) {
    below += "/l";
    fs::create_directory(fs::u8path(chain + below));
    fs::create_hard_link(fs::u8path(chain + "/x.fds"), fs::u8path(chain + below + "/x.fds"));
  }
  const std::string out = scratch_directory("chain-out");
  const RunResult counted = run_shell(
      "strace -f -c -U name,calls -e trace=mkdir,mkdirat,openat \"$0\" -o \"$1/o\" \"$2\" "
      "2>&1 >/dev/null | awk '$1 == \"mkdirat\" || $1 == \"openat\" { print $1, $2 }'",
      {out, chain});
  std::map<std::string, int> calls;
  for (const std::string &line : lines_of(counted.out, "\n"))
    calls[line.substr(0, line.find(' '))] = std::stoi(line.substr(line.find(' ') + 1));
  // A folder of listings made once each, opened once each, and the walk's.
  EXPECT_LE(calls["mkdirat"], 310) << counted.out;
  EXPECT_LE(calls["openat"], 10 * 310) << counted.out;
  EXPECT_EQ(read_whole(out + "/o" + below + "/x.fds.txt"), run_tool({chain + "/x.fds"}).out);
}

// On a system whose separator is '/', a colon is a name's like any other
// byte: "-o c/a:/b" makes the folder "a:" and "b" below it.
TEST_F(ScanOutputs, AColonIsNoDriveWhereTheSeparatorIsASlash) {
  if (!is_posix()) GTEST_SKIP() << "a colon names a drive on Windows";
  const std::string place = scratch_directory("colon");
  const std::string image = scratch_file("x.fds", two_side_game().bytes());
  const std::string out = place + "/c/a:/b";
  expect_result(run_scan({"-o", out, image}), "", "", 0);
  EXPECT_EQ(read_whole(out + "/x.fds.txt"), run_tool({image}).out);
}

// A copies' folder made during the run inside the collection is no part of
// it: its copy is not walked as an image, and the count is the images'.
TEST_F(ScanOutputs, AFolderMadeDuringTheRunIsLeftOutOfTheWalk) {
  const std::string games = scratch_directory("made-during");
  for (const char *folder : {"a", "b"}) fs::create_directory(fs::u8path(games + SEP + folder));
  write_file(games + SEP + "a" + SEP + "h.fds", published_shape("headered.fds"));
  const std::string copies = games + SEP + "b" + SEP + "copies";
  const RunResult scanned = run_scan({"--fixed", copies, games});
  EXPECT_EQ(scanned.status, 1) << scanned.err;
  EXPECT_EQ(lines_of(scanned.err, scanned.line_end).back(),
            "tolvane-scan: 1 of 1 images need attention: 1 with a header");
  EXPECT_TRUE(fs::exists(fs::u8path(copies + SEP + "a" + SEP + "h.fds")));
}

// A link planted at the name of the scan's first new file (its process
// number known from exec): the file is made new under another name, never
// written through the link.
TEST_F(ScanOutputs, ANewFileIsNeverWrittenThroughALink) {
  if (!is_posix() || runs_under_emulator())
    GTEST_SKIP() << "the process number is known from the POSIX shell's exec";
  const std::string out = scratch_directory("planted");
  const std::string victim = scratch_file("victim", std::string("keep"));
  const std::string image = scratch_file("x.fds", two_side_game().bytes());
  const RunResult scanned = run_shell(
      "ln -s \"$2\" \"$1/.tolvane-scan-$$-0.tmp\" && ln -s \"$2\" \"$1/.tolvane-scan-$$-1.tmp\" "
      "&& exec \"$0\" -o \"$1\" \"$3\"",
      {out, victim, image});
  EXPECT_EQ(scanned.status, 0) << scanned.err;
  EXPECT_EQ(read_whole(victim), "keep");
  EXPECT_EQ(read_whole(out + "/x.fds.txt"), run_tool({image}).out);
}

// Names folded as a file system blind to case folds them, where it says it
// is: two outputs whose folded names are one are one file there.
TEST_F(ScanOutputs, NamesFoldAsACaseBlindFileSystemFoldsThem) {
  struct FoldCase {
    const char *label;
    const char *name;
    const char *folded;
  };
  const FoldCase folds[] = {
      {"ASCII", "Game (Japan).FDS.txt", "game (japan).fds.txt"},
      {"Latin-1", "\xc3\x84\xc3\x96\xc3\x9c \xc3\x97", "\xc3\xa4\xc3\xb6\xc3\xbc \xc3\x97"},
      {"Latin Extended-A", "\xc4\x80\xc4\xb2\xc5\x81\xc5\xb8", "\xc4\x81\xc4\xb3\xc5\x82\xc3\xbf"},
      {"Greek", "\xce\xa3\xce\x91\xce\xa3", "\xcf\x83\xce\xb1\xcf\x83"},
      {"Cyrillic", "\xd0\x82\xd0\x94\xd0\xaf", "\xd1\x92\xd0\xb4\xd1\x8f"},
      {"lower case and other letters stay", "\xc3\xa4\xe3\x83\x87", "\xc3\xa4\xe3\x83\x87"},
      {"bytes that are no UTF-8 stay", "\xc3 \xff", "\xc3 \xff"},
  };
  for (const FoldCase &c : folds) {
    SCOPED_TRACE(c.label);
    Text folded;
    fold_name(folded, c.name, std::strlen(c.name));
    EXPECT_EQ(std::string(folded.data, folded.length), c.folded);
    release(folded);
  }
}

}  // namespace
}  // namespace tolvane::testing
