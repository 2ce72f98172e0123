// Trees made to turn tolvane-scan against its user: links and files where
// listings and their folders go, names that would forge a line, a listing
// that shares its path with a folder, a copy in its image's place, and depth
// past any path's length.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "published_shapes.h"
#include "support/process.h"
#include "support/scan_run.h"
#include "two_side_game.h"

namespace fs = std::filesystem;

namespace tolvane::testing {
namespace {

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
TEST(ScanHostile, NoTreeTurnsTheScanAgainstItsUser) {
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
       // A link is no file of the scan's: it stays, and is said.
       [](const Places &at) {
         return Outcome{"",
                        "tolvane-scan: cannot write listing '" + at.out + SEP +
                            "a.fds.txt': a symbolic link is there, left as it is\n",
                        2,
                        {}};
       }},
      {"a file of the user's where its listing goes", false,
       [&](const Places &at) {
         sound(at, "a.fds");
         write_file(at.out + SEP + "a.fds.txt", {'o', 'l', 'd'});
       },
       // What the scan did not write stays as it was, and is said.
       [](const Places &at) {
         return Outcome{"",
                        "tolvane-scan: cannot write listing '" + at.out + SEP +
                            "a.fds.txt': a file that is no listing is there, left as it is\n",
                        2,
                        {}};
       }},
      {"an earlier run's listing, or an empty one, where listings go", false,
       [&](const Places &at) {
         sound(at, "a.fds");
         sound(at, "b.fds");
         const std::string earlier = "DISK 'OLD '  Side A  Files 0  Maker $00  Version $00\n";
         write_file(at.out + SEP + "a.fds.txt", {earlier.begin(), earlier.end()});
         write_file(at.out + SEP + "b.fds.txt", {});
       },
       // Replaced by this run's listings.
       [](const Places &) {
         return Outcome{"", "", 0, {{"a.fds.txt", "a.fds"}, {"b.fds.txt", "b.fds"}}};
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
       [](const Places &at) {
         return Outcome{"",
                        "tolvane-scan: cannot write listing '" + at.out + SEP +
                            "a.fds.txt': a symbolic link is there, left as it is\n",
                        2,
                        {}};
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
TEST(ScanHostile, NoCopyTakesItsImagesPlace) {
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
TEST(ScanHostile, DepthIsBoundedByNoPath) {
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

}  // namespace
}  // namespace tolvane::testing
