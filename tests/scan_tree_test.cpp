// tolvane-scan over trees of folders: what it takes and in which order, where
// its listings go, and trees made to turn the scan against its user: links
// and files where listings and their folders go, names that would forge a
// line, a listing that shares its path with a folder, depth past any path's
// length, and a listing whose writing fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "image_builder.h"
#include "published_shapes.h"
#include "support/process.h"
#include "support/scan_run.h"
#include "two_side_game.h"

namespace fs = std::filesystem;

namespace tolvane::testing {
namespace {

// A tree of folders: what is taken, in which order, and where listings go.
class ScanTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root = scratch_directory("collection");
    const auto game = two_side_game().bytes();
    const auto shape = published_shape;
    for (const std::string &folder :
         std::vector<std::string>{"a", "a" + SEP + "deep", "b", "c.fds", "empty"})
      fs::create_directory(fs::u8path(root + SEP + folder));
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

TEST_F(ScanTree, WalksEveryFolderInNameOrder) {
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

// Operands, options and the statuses they end in: 0 all sound, 1 attention,
// 2 trouble of the scan's own, which outranks attention.
TEST_F(ScanTree, OperandsOptionsAndStatuses) {
  const std::string game = at("a" + SEP + "game.fds");
  const std::string missing = at("missing.fds");
  const std::string file = at("b" + SEP + "notes.txt");
  const std::string blocked = file + SEP + "listings";  // below a file: never a folder
  const std::string try_help = "Try 'tolvane-scan --help' for more information.\n";
  struct Case {
    const char *label;
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {"a sound image", {game}, "", "", 0},
      {"a sound image, verbose", {"-v", game}, game + ": OK\n", "", 0},
      {"options after operands", {game, "-v"}, game + ": OK\n", "", 0},
      {"any name, as an operand",
       {"-v", file},
       file + ": status 0: " + cut + "\n" + file + ": note: the last side is cut short, " +
           std::to_string(GAME_SIDES_BYTES - game_end()) +
           " bytes missing, none of them a file's: --fixed makes a copy padded with zeros to whole "
           "sides\n",
       "tolvane-scan: 1 of 1 images need attention: 1 cut short\n",
       1},
      {"a missing operand, and the scan goes on",
       {"-v", missing, game},
       game + ": OK\n",
       "tolvane-scan: cannot access '" + missing + "': No such file or directory\n",
       2},
      {"trouble outranks attention",
       {missing, at("z.Fds")},
       at("z.Fds") + ": note: an empty file: no side to list\n",
       "tolvane-scan: cannot access '" + missing +
           "': No such file or directory\n"
           "tolvane-scan: 1 of 1 images need attention: 1 empty\n",
       2},
      {"a listing that cannot be written",
       {"-o", blocked, game},
       "",
       "tolvane-scan: cannot make folder '" + blocked +
           "': " + (is_posix() ? "Not a directory" : "No such file or directory") + "\n",
       2},
      {"-- ends the options",
       {"--", "-v"},
       "",
       "tolvane-scan: cannot access '-v': No such file or directory\n",
       2},
      {"- is a file called so",
       {"-"},
       "",
       "tolvane-scan: cannot access '-': No such file or directory\n",
       2},
      {"an unknown option",
       {"-x", game},
       "",
       "tolvane-scan: invalid option -- 'x'\n" + try_help,
       2},
      {"an unknown long option",
       {"--quiet"},
       "",
       "tolvane-scan: unrecognized option '--quiet'\n" + try_help,
       2},
      {"-o without its folder",
       {game, "-o"},
       "",
       "tolvane-scan: option requires an argument -- 'o'\n" + try_help,
       2},
      {"--output= with no folder",
       {"--output=", game},
       "",
       "tolvane-scan: -o needs a folder, not an empty name\n" + try_help,
       2},
      {"an ambiguous prefix",
       {"--ver", game},
       "",
       "tolvane-scan: option '--ver' is ambiguous\n" + try_help,
       2},
      {"an argument to a flag",
       {"--verbose=yes", game},
       "",
       "tolvane-scan: option '--verbose' doesn't allow an argument\n" + try_help,
       2},
      {"-o with a folder among others",
       {"-o", blocked, root, game},
       "",
       "tolvane-scan: with -o or --fixed, a folder must be named alone: '" + root + "'\n",
       2},
      {"-o with two images of one name",
       {"-o", blocked, game, at("b" + SEP + "game.fds")},
       "",
       "tolvane-scan: with -o or --fixed, '" + game + "' and '" + at("b" + SEP + "game.fds") +
           "' would share a file\n",
       2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    expect_result(run_scan(c.arguments), c.out, c.err, c.status);
  }
}

TEST(Scan, NoOperandIsTheCurrentFolder) {
  // The scan starts where this test program is: in a folder of its own.
  const std::string folder = scratch_directory("here");
  write_file(folder + SEP + "game.fds", two_side_game().bytes());
  const fs::path was = fs::current_path();
  fs::current_path(fs::u8path(folder));
  const RunResult scanned = run_scan({"-v"});
  // On Windows a drive named alone is its current folder, as "D:." is, and
  // a name joins it with no separator ("D:game.fds").
  const std::string drive = folder.substr(0, 2);
  const RunResult on_drive = is_posix() ? RunResult{} : run_scan({"-v", drive});
  fs::current_path(was);
  expect_result(scanned, "." + SEP + "game.fds: OK\n", "", 0);
  if (!is_posix()) expect_result(on_drive, drive + "game.fds: OK\n", "", 0);
  // A folder named with its separator is not given a second one.
  expect_result(run_scan({"-v", folder + SEP}), folder + SEP + "game.fds: OK\n", "", 0);
}

// A wildcard that meets a file whose name begins with '-' hands the scan an
// option it does not know: as rm does, the message says how to name the
// file. On Windows, cmd's reading of "D:\games\" ends the name in a quote:
// the message says how to name the folder.
TEST(Scan, AMistakenOperandSaysHowToNameIt) {
  const std::string folder = scratch_directory("dashes");
  write_file(folder + SEP + "-zap ruder.fds", two_side_game().bytes());
  const fs::path was = fs::current_path();
  fs::current_path(fs::u8path(folder));
  const RunResult short_option = run_scan({"-zap ruder.fds"});
  const RunResult long_option = run_scan({"--zap ruder.fds"});
  const RunResult named = run_scan({"-v", "--", "-zap ruder.fds"});
  fs::current_path(was);
  const std::string try_help = "Try 'tolvane-scan --help' for more information.\n";
  expect_result(short_option, "",
                "tolvane-scan: invalid option -- 'z'\n"
                "tolvane-scan: to check the file '-zap ruder.fds', name it after '--', or as '." +
                    SEP + "-zap ruder.fds'\n" + try_help,
                2);
  // No file called so: only the usual words.
  expect_result(long_option, "", "tolvane-scan: unrecognized option '--zap ruder.fds'\n" + try_help,
                2);
  expect_result(named, "-zap ruder.fds: OK\n", "", 0);
  if (!is_posix()) {
    const RunResult quoted = run_scan({folder + "\""});
    EXPECT_EQ(quoted.status, 2);
    EXPECT_NE(quoted.err.find("(a quoted folder's name must not end in a backslash: name it "
                              "without one)"),
              std::string::npos)
        << quoted.err;
  }
}

// cmd and PowerShell hand a program its wildcards as they are: on Windows
// both programs expand them, as a POSIX shell would have.
TEST(Scan, WildcardsAreExpandedOnWindows) {
  if (is_posix()) GTEST_SKIP() << "the shell expands wildcards here";
  const std::string folder = scratch_directory("wildcards");
  for (const char *name : {"a.fds", "b.fds", "c.txt"})
    write_file(folder + SEP + name, two_side_game().bytes());
  expect_result(run_scan({"-v", folder + SEP + "*.fds"}),
                folder + SEP + "a.fds: OK\n" + folder + SEP + "b.fds: OK\n", "", 0);
  EXPECT_EQ(run_tool({folder + SEP + "*.fds"}).out, run_tool({folder + SEP + "a.fds"}).out);
}

TEST(Scan, FoldersBelowAreNotFollowedThroughLinks) {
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

// Every file, folder and link below `root`, not followed, with a file's bytes
// and a link's target: what a scan must leave exactly as it was.
std::map<std::string, std::string> snapshot(const std::string &root) {
  std::map<std::string, std::string> found;
  for (const auto &entry : fs::recursive_directory_iterator(fs::u8path(root))) {
    const std::string below = entry.path().u8string().substr(root.size());
    if (entry.is_symlink()) {
      found[below] = "link to " + fs::read_symlink(entry.path()).u8string();
    } else if (entry.is_directory()) {
      found[below] = "folder";
    } else {
      found[below] = "file: " + read_whole(entry.path().u8string());
    }
  }
  return found;
}

// The three places of a hostile tree: the images scanned, the listings'
// folder as the user left it before the scan, and a folder outside both.
struct Places {
  std::string games, out, elsewhere;
};

struct Outcome {
  std::string out, err;
  int status;
  // Each listing the scan must leave, by its path below the listings'
  // folder, and the image below the images' folder that it lists.
  std::map<std::string, std::string> listings;
};

struct HostileTree {
  const char *label;
  bool posix_only;  // symbolic links, or names that Windows cannot hold
  std::function<void(const Places &)> plant;
  std::function<Outcome(const Places &)> outcome;
  bool verbose = false;
};

void link_to(const std::string &target, const std::string &link) {
  fs::create_symlink(fs::u8path(target), fs::u8path(link));
}

// Trees made to turn the scan against its user, each with its near miss. The
// scan of each must say what it says here, leave each listing named here as a
// file of tolvane's listing of its image, leave no file of its own behind,
// write nothing outside the listings' folder, and change no image.
TEST(HostileTree, NoTreeTurnsTheScanAgainstItsUser) {
  const auto game = two_side_game().bytes();
  const auto sound = [&game](const Places &at, const std::string &below) {
    write_file(at.games + SEP + below, game);
  };
  const HostileTree trees[] = {
      {"a link to the image where its listing goes", true,
       [&](const Places &at) {
         sound(at, "a.fds");
         link_to(at.games + SEP + "a.fds", at.out + SEP + "a.fds.txt");
       },
       [](const Places &) {
         return Outcome{"", "", 0, {{"a.fds.txt", "a.fds"}}};
       }},
      {"a file where its listing goes", false,
       [&](const Places &at) {
         sound(at, "a.fds");
         write_file(at.out + SEP + "a.fds.txt", {'o', 'l', 'd'});
       },
       [](const Places &) {
         return Outcome{"", "", 0, {{"a.fds.txt", "a.fds"}}};
       }},
      {"a hard link to the image where its listing goes", false,
       [&](const Places &at) {
         sound(at, "a.fds");
         fs::create_hard_link(fs::u8path(at.games + SEP + "a.fds"),
                              fs::u8path(at.out + SEP + "a.fds.txt"));
       },
       [](const Places &) {
         return Outcome{"", "", 0, {{"a.fds.txt", "a.fds"}}};
       }},
      {"a link to a file outside where its listing goes", true,
       [&](const Places &at) {
         sound(at, "a.fds");
         write_file(at.elsewhere + SEP + "victim", {'v'});
         link_to(at.elsewhere + SEP + "victim", at.out + SEP + "a.fds.txt");
       },
       [](const Places &) {
         return Outcome{"", "", 0, {{"a.fds.txt", "a.fds"}}};
       }},
      {"a link to a folder outside where a folder of listings goes", true,
       [&](const Places &at) {
         sound(at, "a.fds");
         fs::create_directory(fs::u8path(at.games + SEP + "sub"));
         sound(at, "sub" + SEP + "b.fds");
         sound(at, "sub" + SEP + "c.fds");
         link_to(at.elsewhere, at.out + SEP + "sub");
       },
       // Reported once, for the folder; the images are still checked.
       [](const Places &at) {
         return Outcome{"",
                        "tolvane-scan: cannot make folder '" + at.out + SEP +
                            "sub': a symbolic link is there, not followed\n",
                        2,
                        {{"a.fds.txt", "a.fds"}}};
       }},
      {"a folder where a folder of listings goes", false,
       [&](const Places &at) {
         fs::create_directory(fs::u8path(at.games + SEP + "sub"));
         sound(at, "sub" + SEP + "b.fds");
         fs::create_directory(fs::u8path(at.out + SEP + "sub"));
       },
       [](const Places &) {
         return Outcome{"", "", 0, {{"sub" + SEP + "b.fds.txt", "sub" + SEP + "b.fds"}}};
       }},
      {"an image and a folder whose listings would share a path", false,
       [&](const Places &at) {
         sound(at, "x.fds");
         fs::create_directory(fs::u8path(at.games + SEP + "x.fds.txt"));
         sound(at, "x.fds.txt" + SEP + "inner.fds");
       },
       // The image is checked; its listing is not written.
       [](const Places &at) {
         const std::string image = at.games + SEP + "x.fds";
         return Outcome{"x.fds: OK\nx.fds.txt" + SEP + "inner.fds: OK\n",
                        "tolvane-scan: '" + image + "' and the folder '" + image +
                            ".txt' would share a listing\n",
                        2,
                        {{"x.fds.txt" + SEP + "inner.fds.txt", "x.fds.txt" + SEP + "inner.fds"}}};
       },
       true},
      {"an image and a folder of a name one letter apart", false,
       [&](const Places &at) {
         sound(at, "x.fds");
         fs::create_directory(fs::u8path(at.games + SEP + "x.fds.tx"));
         sound(at, "x.fds.tx" + SEP + "inner.fds");
       },
       [](const Places &) {
         return Outcome{"",
                        "",
                        0,
                        {{"x.fds.txt", "x.fds"},
                         {"x.fds.tx" + SEP + "inner.fds.txt", "x.fds.tx" + SEP + "inner.fds"}}};
       }},
      {"names that would forge a line", true,
       [&](const Places &at) {
         write_file(at.games + "/cut.fds: OK\nx.fds", published_shape("cut.fds"));
         sound(at, "back\\slash.fds");
       },
       // Each line whose path holds a line feed or a backslash is escaped.
       [](const Places &at) {
         const std::string cut = "\\" + at.games + "/cut.fds: OK\\nx.fds: ";
         return Outcome{"\\" + at.games + "/back\\\\slash.fds: OK\n" + cut +
                            "status 0: " + std::to_string(game_end() - SIDE_BYTES) +
                            " excessive bytes\n" + cut + "note: the last side is cut short, " +
                            std::to_string(GAME_SIDES_BYTES - game_end()) +
                            " bytes missing, none of them a file's: --fixed makes a copy padded "
                            "with zeros to whole "
                            "sides\n",
                        "tolvane-scan: 1 of 2 images need attention: 1 cut short\n",
                        1,
                        {{"cut.fds: OK\nx.fds.txt", "cut.fds: OK\nx.fds"},
                         {"back\\slash.fds.txt", "back\\slash.fds"}}};
       },
       true},
  };
  int index = 0;
  for (const HostileTree &tree : trees) {
    SCOPED_TRACE(tree.label);
    if (tree.posix_only && !is_posix()) continue;
    const std::string root = scratch_directory("hostile-" + std::to_string(index++));
    const Places at{root + SEP + "games", root + SEP + "out", root + SEP + "elsewhere"};
    for (const std::string &folder : {at.games, at.out, at.elsewhere})
      fs::create_directory(fs::u8path(folder));
    tree.plant(at);
    const auto games = snapshot(at.games);
    const auto elsewhere = snapshot(at.elsewhere);
    const auto before = snapshot(at.out);
    Outcome expected = tree.outcome(at);
    // Lines name the images by their whole path.
    std::string out;
    for (const std::string &line : lines_of(expected.out, "\n"))
      out += (line[0] == '\\' ? line : at.games + SEP + line) + "\n";
    std::vector<std::string> arguments = {"-o", at.out, at.games};
    if (tree.verbose) arguments.insert(arguments.begin(), "-v");
    expect_result(run_scan(arguments), out, expected.err, expected.status);
    EXPECT_EQ(snapshot(at.games), games) << "an image changed";
    EXPECT_EQ(snapshot(at.elsewhere), elsewhere) << "a write landed outside the listings";
    for (const auto &[listing, image] : expected.listings) {
      const fs::path path = fs::u8path(at.out + SEP + listing);
      EXPECT_FALSE(fs::is_symlink(path)) << listing;
      EXPECT_EQ(read_whole(path.u8string()), run_tool({at.games + SEP + image}).out) << listing;
    }
    // No other file in the listings' folder but what was there before.
    for (const auto &[below, what] : snapshot(at.out)) {
      if (what == "folder") continue;
      const bool listed = expected.listings.count(below.substr(SEP.size())) > 0;
      EXPECT_TRUE(listed || before.count(below) > 0) << "left behind: " << below;
    }
  }
}

// --fixed naming the images' own folder: a copy would take the image's
// place, and is refused; the image stays as it was.
TEST(HostileTree, NoCopyTakesItsImagesPlace) {
  const std::string games = scratch_directory("in-place");
  const auto cut = published_shape("cut.fds");
  write_file(games + SEP + "cut.fds", cut);
  const std::string image = games + SEP + "cut.fds";
  const RunResult scanned = run_scan({"--fixed", games, games});
  EXPECT_EQ(scanned.status, 2);
  EXPECT_EQ(lines_of(scanned.err, scanned.line_end).front(),
            "tolvane-scan: cannot write copy '" + image + "': it is the image itself");
  EXPECT_TRUE(read_whole(image) == std::string(cut.begin(), cut.end()));
  std::vector<std::string> left;
  for (const auto &entry : fs::directory_iterator(fs::u8path(games)))
    left.push_back(entry.path().filename().u8string());
  EXPECT_EQ(left, std::vector<std::string>{"cut.fds"});
}

// A tree deeper than any path may be long: 100 folders of 60-byte names. Its
// image is still checked, its line shows the whole path, and its listing is
// written as deep in the listings' tree. No path reaches the bottom, so the
// test makes, reads and removes it from inside, a folder at a time.
TEST(HostileTree, DepthIsBoundedByNoPath) {
  if (!is_posix())
    GTEST_SKIP() << "the test's C runtime makes no folder past MAX_PATH, nor enters one";
  const std::string root = scratch_directory("deep");
  const std::string listings = scratch_directory("deep-listings");
  const std::string name(60, 'd');
  std::string below;
  for (int level = 0; level < 100; ++level) below += name + SEP;
  const auto game = two_side_game().bytes();
  const std::string expected = run_tool({scratch_file("shallow.fds", game)}).out;
  const fs::path was = fs::current_path();
  // Enters the bottom of the tree under `top`, making its folders when `make`.
  const auto go_to_bottom = [&name](const std::string &top, bool make) {
    fs::current_path(fs::u8path(top));
    for (int level = 0; level < 100; ++level) {
      if (make) fs::create_directory(name);
      fs::current_path(name);
    }
  };
  go_to_bottom(root, true);
  write_file("deep.fds", game);
  fs::current_path(was);
  expect_result(run_scan({"-v", "-o", listings, root}), root + SEP + below + "deep.fds: OK\n", "",
                0);
  go_to_bottom(listings, false);
  EXPECT_EQ(read_whole("deep.fds.txt"), expected);
  // No path reaches the bottom to remove it by: from the inside out.
  for (const std::string &top : {root, listings}) {
    go_to_bottom(top, false);
    fs::remove("deep.fds");
    fs::remove("deep.fds.txt");
    for (int level = 0; level < 100; ++level) {
      fs::current_path("..");
      fs::remove(name);
    }
  }
  fs::current_path(was);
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
