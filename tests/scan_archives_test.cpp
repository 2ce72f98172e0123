// tolvane-scan on zip and 7z archives: a tree of archives scans to the very
// bytes, status and outputs of the same tree unpacked, each archive a folder
// of its name; names that would lead out of an archive are refused; entries
// the archive holds damaged are images that cannot be read; an archive that
// cannot be read is the scan's trouble; and a place with no image says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "published_shapes.h"
#if TOLVANE_ARCHIVES
#include "archive_maker.h"
#endif
#include "support/every_shape.h"
#include "support/process.h"
#include "support/scan_run.h"
#include "two_side_game.h"

namespace fs = std::filesystem;

namespace tolvane::testing {
namespace {

#if TOLVANE_ARCHIVES

// An archive of the tree, by its path below the tree's top, and its items.
struct SetArchive {
  std::string path;
  std::vector<ArchiveItem> items;
};

// Every file below `root`, by its path below it, with its bytes; folders
// as their paths alone.
std::map<std::string, std::string> tree_of(const std::string &root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(fs::u8path(root))) return files;
  for (const auto &entry : fs::recursive_directory_iterator(fs::u8path(root))) {
    const std::string below = fs::relative(entry.path(), fs::u8path(root)).u8string();
    files[below] = entry.is_directory() ? "(folder)" : read_whole(entry.path().u8string());
  }
  return files;
}

// Writes `archives` below `root` as archives, or unpacked: each a folder of
// its name holding its items as files.
void write_tree(const std::string &root, Packing packing, const std::vector<SetArchive> &archives,
                bool unpacked) {
  for (const SetArchive &archive : archives) {
    const std::string path = root + SEP + archive.path;
    fs::create_directories(fs::u8path(path).parent_path());
    if (!unpacked) {
      write_file(path, make_archive(packing, archive.items));
      continue;
    }
    fs::create_directories(fs::u8path(path));
    for (const ArchiveItem &item : archive.items) {
      std::string below = item.path;
      for (char &c : below)
        if (c == '/') c = PATH_SEPARATOR;
      if (!item.path.empty() && item.path.back() == '/') {
        fs::create_directories(fs::u8path(path + SEP + below));
        continue;
      }
      fs::create_directories(fs::u8path(path + SEP + below).parent_path());
      write_file(path + SEP + below, item.bytes);
    }
  }
}

std::vector<std::uint8_t> repeated(const std::vector<std::uint8_t> &bytes, int times) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

// The set a ROM manager makes of the suite's images: every shape in an
// archive of its own, beside an archive of two images in a folder, with a
// file of another name and an empty folder, and images too large to be held
// whole (whose walk reads the archive again for each read that goes back).
std::vector<SetArchive> collectors_set(Packing packing) {
  const std::string suffix = packing_suffix(packing);
  std::vector<SetArchive> set;
  for (const Shape &shape : every_shape())
    set.push_back({"set" + SEP + shape.name + suffix, {{shape.name, shape.bytes}}});
  const auto game = two_side_game().bytes();
  const auto cut = published_shape("cut.fds");
  auto big = repeated(game, 12);
  auto big_cut = big;
  big_cut.resize(big.size() - 1000);
  set.push_back({"set" + SEP + "Two Disks" + suffix,
                 {{"readme.txt", {'h', 'i'}},
                  {"Disks/", {}},
                  {"Disks/Side B.fds", cut},
                  {"Disks/Side A.FDS", game},
                  {"Disks-other.fds", game},
                  {"empty/", {}}}});
  set.push_back({"set" + SEP + "big" + suffix, {{"big.fds", big}, {"big-cut.fds", big_cut}}});
  return set;
}

class ScanArchives : public ::testing::TestWithParam<Packing> {};

// The invariant: a set of archives scans as the same set unpacked, on both
// streams, in status and in every output tree, whatever the options.
TEST_P(ScanArchives, ScanAsTheSameTreeUnpacked) {
  const std::vector<SetArchive> set = collectors_set(GetParam());
  const std::string packed = scratch_directory("packed");
  const std::string unpacked = scratch_directory("unpacked");
  write_tree(packed, GetParam(), set, false);
  write_tree(unpacked, GetParam(), set, true);
  const std::vector<std::vector<std::string>> runs = {
      {"-v", "set"},
      {"-H", "-v", "set"},
      {"--json", "--sides", "set"},
      {"-o", "listings", "--fixed", "fixed", "set"},
      {"-H", "--json", "-o", "listings", "--fixed", "fixed", "set"},
  };
  for (const auto &arguments : runs) {
    std::string shown;
    for (const std::string &argument : arguments) shown += argument + " ";
    SCOPED_TRACE(shown);
    for (const std::string &root : {packed, unpacked}) {
      fs::remove_all(fs::u8path(root + SEP + "listings"));
      fs::remove_all(fs::u8path(root + SEP + "fixed"));
    }
    const RunResult from_archives = run_scan_in(packed, arguments);
    const RunResult from_folders = run_scan_in(unpacked, arguments);
    // Every image said: a line each, or an object each.
    EXPECT_GE(lines_of(from_archives.out, from_archives.line_end).size(), set.size());
    EXPECT_EQ(from_archives.status, 1);
    EXPECT_EQ(from_archives.status, from_folders.status);
    EXPECT_EQ(from_archives.out, from_folders.out);
    EXPECT_EQ(from_archives.err, from_folders.err);
    EXPECT_EQ(tree_of(packed + SEP + "listings"), tree_of(unpacked + SEP + "listings"));
    EXPECT_EQ(tree_of(packed + SEP + "fixed"), tree_of(unpacked + SEP + "fixed"));
  }
  // Named alone, an archive is walked as a folder named alone is.
  const std::string named = "set" + SEP + "Two Disks" + packing_suffix(GetParam());
  const RunResult alone = run_scan_in(packed, {"-v", named});
  EXPECT_EQ(alone.out, run_scan_in(unpacked, {"-v", named}).out);
  EXPECT_NE(alone.out.find(named + SEP + "Disks" + SEP + "Side A.FDS: OK"), std::string::npos)
      << alone.out;
}

INSTANTIATE_TEST_SUITE_P(Packings, ScanArchives,
                         ::testing::Values(Packing::ZIP_STORED, Packing::ZIP_DEFLATED,
                                           Packing::SEVEN_Z),
                         [](const auto &packing) {
                           return std::string(packing_name(packing.param));
                         });

// Names that would lead out of the archive, or name no file: refused as
// trouble, each said with its path escaped as any name is, and nothing
// written for them anywhere.
TEST(ScanArchiveNames, NamesLeadingOutOfTheArchiveAreRefused) {
  const auto game = two_side_game().bytes();
  const std::string root = scratch_directory("hostile");
  fs::create_directory(fs::u8path(root + SEP + "set"));
  const std::vector<std::string> names = {
      "../up.fds",    "a/../../up2.fds", "/absolute.fds", "C:/drive.fds",
      "C:drive2.fds", "a/./dot.fds",     "a//empty.fds",  "./here.fds",
  };
  std::vector<ArchiveItem> items;
  items.reserve(names.size() + 2);
  for (const std::string &name : names) items.push_back({name, game});
  items.push_back({"sound.fds", game});
  // A backslash is a folder's separator in a zip made on Windows: read so.
  items.push_back({"back\\slash.fds", game});
  write_file(root + SEP + "set" + SEP + "h.zip", make_archive(Packing::ZIP_STORED, items));
  const RunResult scanned = run_scan_in(root, {"-o", "out", "--fixed", "fixed", "set"});
  EXPECT_EQ(scanned.status, 2);
  EXPECT_EQ(scanned.out, "");
  for (const std::string &name : names) {
    std::string shown = name;
    for (char &c : shown)
      if (c == '/') c = PATH_SEPARATOR;
    const std::string path = "set" + SEP + "h.zip" + SEP + shown;
    const std::string line = "tolvane-scan: cannot check '" + path +
                             "': its name in the archive is no plain path within it" +
                             scanned.line_end;
    EXPECT_NE(scanned.err.find(line), std::string::npos) << name << "\n" << scanned.err;
  }
  // Only the sound images' listings, and nothing beside the trees.
  std::vector<std::string> paths;
  for (const auto &file : tree_of(root)) paths.push_back(file.first);
  const std::string out = "out" + SEP + "h.zip";
  EXPECT_EQ(paths, (std::vector<std::string>{
                       "out", out, out + SEP + "back", out + SEP + "back" + SEP + "slash.fds.txt",
                       out + SEP + "sound.fds.txt", "set", "set" + SEP + "h.zip"}));
}

// What an archive holds that cannot be read as it is stored: status 9 for
// that image, the reason said, and the archive named at fault; the images
// beside it are checked as ever.
TEST(ScanArchiveFaults, EntriesTheArchiveHoldsDamagedCannotBeRead) {
  const auto game = two_side_game().bytes();
  const std::string root = scratch_directory("faults");
  struct Case {
    const char *label;
    std::vector<std::uint8_t> archive;
    const char *reason;
  };
  std::vector<Case> cases;
  // A byte of the image's data flipped inside a stored zip.
  auto flipped = make_archive(Packing::ZIP_STORED, {{"x.fds", game}, {"y.fds", game}});
  const std::string data(flipped.begin(), flipped.end());
  flipped[data.find("*NINTENDO-HVC*") + 20] ^= 0x01;
  cases.push_back({"flipped", flipped, "its bytes do not match the archive's checksum of them"});
  cases.push_back(
      {"encrypted",
       make_archive(Packing::ZIP_DEFLATED, {{"x.fds", game}, {"y.fds", game}}, "secret"),
       "the archive holds it encrypted"});
  // Claims 64 KiB, unpacks to 1 GiB: read one byte past what it claims, no further.
  cases.push_back({"overlong", make_overlong_zip("x.fds", 65536, std::uint64_t{1} << 30),
                   "it unpacks past the size the archive gives it"});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = std::string(c.label) + ".zip";
    write_file(root + SEP + name, c.archive);
    const RunResult scanned = run_scan_in(root, {"-v", name});
    const std::string path = name + SEP + "x.fds";
    const std::string expected =
        path + ": status 9: Can't read disk image '" + path + "': " + c.reason + scanned.line_end +
        path +
        ": note: reading failed: the archive is at fault, not the image; get a sound copy "
        "of the archive" +
        scanned.line_end;
    EXPECT_EQ(scanned.out.substr(0, expected.size()), expected) << scanned.out;
    // The image after it in the same archive is read as ever (the writer
    // encrypts every entry of an archive: it is encrypted too).
    const std::string label = c.label;
    const std::string y = name + SEP + "y.fds";
    const std::string after = label == "overlong" ? ""
                              : label == "encrypted"
                                  ? y + ": status 9: Can't read disk image '" + y +
                                        "': " + c.reason + scanned.line_end + y +
                                        ": note: reading failed: the archive is at fault, not the "
                                        "image; get a sound copy of the archive" +
                                        scanned.line_end
                                  : y + ": OK" + scanned.line_end;
    EXPECT_EQ(scanned.out.substr(expected.size()), after);
    EXPECT_EQ(scanned.status, 1) << scanned.err;
  }
}

// An archive that cannot be read at all is the scan's own trouble, as a
// folder that cannot be read is; one cut short is read as far as it goes.
TEST(ScanArchiveFaults, ArchivesThatCannotBeReadAreTrouble) {
  const auto game = two_side_game().bytes();
  const std::string root = scratch_directory("unreadable");
  write_file(root + SEP + "garbage.zip", std::vector<std::uint8_t>(1000, 0x41));
  write_file(root + SEP + "empty.7z", {});
  const RunResult scanned = run_scan_in(root, {"garbage.zip", "empty.7z"});
  EXPECT_EQ(scanned.status, 2);
  EXPECT_EQ(scanned.out, "");
  EXPECT_NE(scanned.err.find("tolvane-scan: cannot read archive 'garbage.zip': "),
            std::string::npos)
      << scanned.err;
  EXPECT_NE(scanned.err.find("tolvane-scan: cannot read archive 'empty.7z': "), std::string::npos)
      << scanned.err;

  auto whole = make_archive(Packing::ZIP_STORED, {{"a.fds", game}, {"b.fds", game}});
  whole.resize(game.size() + game.size() / 2);
  write_file(root + SEP + "cut.zip", whole);
  const RunResult cut = run_scan_in(root, {"-v", "cut.zip"});
  const std::string a = "cut.zip" + SEP + "a.fds";
  const std::string b = "cut.zip" + SEP + "b.fds";
  EXPECT_EQ(cut.out.substr(0, a.size() + 4), a + ": OK") << cut.out;
  EXPECT_NE(cut.out.find(b + ": status 9: Can't read disk image '" + b + "': "), std::string::npos)
      << cut.out;
  EXPECT_EQ(cut.status, 2) << cut.err;
}

// A folder or an archive named, or the scan of the current folder, that
// holds no image: said, with what the scan looks for, and status 1.
TEST(ScanNothingFound, APlaceWithNoImageSaysSo) {
  const auto game = two_side_game().bytes();
  const std::string root = scratch_directory("nothing");
  for (const char *folder : {"empty", "other", "holds"})
    fs::create_directory(fs::u8path(root + SEP + folder));
  write_file(root + SEP + "other" + SEP + "notes.txt", {'x'});
  write_file(root + SEP + "holds" + SEP + "game.fds", game);
  // An archive in an archive is not opened.
  write_file(root + SEP + "nested.zip",
             make_archive(Packing::ZIP_DEFLATED,
                          {{"inner.zip", make_archive(Packing::ZIP_STORED, {{"game.fds", game}})},
                           {"readme.txt", {'x'}}}));
  const std::string looks_for =
      "': an image is a file whose name ends in .fds, in a folder or in a .zip or .7z archive";
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> places;  // each place said to hold no image
    int status;
  };
  const std::vector<Case> cases = {
      {{"empty"}, {"empty"}, 1},
      {{"other", "holds"}, {"other"}, 1},
      {{"nested.zip"}, {"nested.zip"}, 1},
      {{"holds"}, {}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const RunResult scanned = run_scan_in(root, c.arguments);
    std::string expected;
    for (const std::string &place : c.places)
      expected += "tolvane-scan: no image found in '" + place + looks_for + scanned.line_end;
    EXPECT_EQ(scanned.err, expected);
    EXPECT_EQ(scanned.out, "");
    EXPECT_EQ(scanned.status, c.status);
  }
  const RunResult here = run_scan_in(root + SEP + "empty", {});
  EXPECT_EQ(here.err, "tolvane-scan: no image found in '." + looks_for + here.line_end);
  EXPECT_EQ(here.status, 1);
  // As data: a trouble object, and the summary's status.
  const RunResult json = run_scan_in(root, {"--json", "empty"});
  EXPECT_EQ(lines_of(json.out, json.line_end).front(),
            "{\"type\":\"trouble\",\"text\":{\"text\":\"no image found in 'empty" + looks_for +
                "\"},\"path\":{\"text\":\"empty\"}}");
  EXPECT_NE(json.out.find("\"trouble\":false,\"status\":1}"), std::string::npos) << json.out;
  EXPECT_EQ(json.status, 1);
}

#else

// A build that reads no archives says so of each one, never taking it for
// a folder with no image, nor for a file of another name.
TEST(ScanArchivesUnread, EachArchiveIsSaidUnreadable) {
  const std::string root = scratch_directory("unread");
  write_file(root + SEP + "game.zip", {'P', 'K', 5, 6});
  const RunResult scanned = run_scan_in(root, {});
  EXPECT_EQ(scanned.err, "tolvane-scan: cannot read archive '." + SEP +
                             "game.zip': this build of tolvane-scan reads no archives" +
                             scanned.line_end);
  EXPECT_EQ(scanned.status, 2);
}

#endif

}  // namespace
}  // namespace tolvane::testing
