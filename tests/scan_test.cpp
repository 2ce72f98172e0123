// tolvane-scan as a user runs it: its lines, listings and status held to
// tolvane's own on every shape, its notes, operands, options and statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
#include "support/process.h"
#include "two_side_game.h"

namespace fs = std::filesystem;

namespace tolvane::testing {
namespace {

const std::string SEP(1, PATH_SEPARATOR);

// The bytes of the game's two whole sides.
constexpr std::size_t GAME_SIDES_BYTES = std::size_t{2} * SIDE_BYTES;

void write_file(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  std::ofstream out(fs::u8path(path), std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

std::string read_whole(const std::string &path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

RunResult run_scan(const std::vector<std::string> &arguments) {
  RunOptions options;
  options.executable = scan_path();
  return run_tool(arguments, options);
}

// The lines of `text`, each without the run's line end.
std::vector<std::string> lines_of(const std::string &text, const std::string &line_end) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find(line_end, at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + line_end.size();
  }
  return lines;
}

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

// For every image, tolvane-scan's status and lines are tolvane's own status
// and diagnostics, and its listing file is tolvane's standard output, byte for
// byte.
TEST(Scan, SaysWhatTolvaneSaysOfEveryImage) {
  // Where the platform has FIFOs, one among the images: no image, and never
  // waited on.
  std::string folder = scratch_directory("shapes");
  std::vector<std::string> names;
  if (is_posix()) {
    folder = fs::u8path(scratch_fifo("fifo.fds")).parent_path().u8string();
    names.push_back("fifo.fds");
  }
  const std::string listings = scratch_directory("listings");
  for (const Shape &shape : every_shape()) {
    write_file(folder + SEP + shape.name, shape.bytes);
    names.push_back(shape.name);
  }
  const RunResult scanned = run_scan({"-v", "-o", listings, folder});
  ASSERT_EQ(scanned.status, 1) << scanned.err;
  // Each image's lines, by the path they begin with.
  std::map<std::string, std::vector<std::string>> said;
  for (const std::string &line : lines_of(scanned.out, scanned.line_end)) {
    const std::size_t name_end = line.find(": ", folder.size() + SEP.size());
    ASSERT_NE(name_end, std::string::npos) << line;
    said[line.substr(0, name_end)].push_back(line.substr(name_end + 2));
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
  EXPECT_EQ(scanned.err,
            with_line_ends("tolvane-scan: " + std::to_string(attention) + " of " +
                               std::to_string(names.size()) + " images need attention\n",
                           scanned.line_end));
}

// Each case the bytes tell, and the near misses that must not be taken for it.
TEST(Scan, NotesTellEachCase) {
  const std::string folder = scratch_directory("published");
  for (const Shape &shape : published_shapes()) write_file(folder + SEP + shape.name, shape.bytes);
  const RunResult scanned = run_scan({folder});
  EXPECT_EQ(scanned.status, 1);
  std::map<std::string, std::vector<std::string>> notes;
  for (const std::string &line : lines_of(scanned.out, scanned.line_end)) {
    const std::size_t at = line.find(": note: ");
    if (at != std::string::npos)
      notes[line.substr(folder.size() + SEP.size(), at - folder.size() - SEP.size())].push_back(
          line.substr(at + 8));
  }
  const std::string header =
      "a 16-byte header in front: list a copy without its first 16 bytes, padded with zeros to "
      "whole sides";
  const auto cut = [](std::size_t missing) {
    return "the last side is cut short, " + std::to_string(missing) +
           " bytes missing: pad a copy with zeros to whole sides to list it";
  };
  const auto appended = [](std::size_t count) {
    return std::to_string(count) +
           " bytes appended after the last side: no side is missing, list it as it is";
  };
  const std::string trick =
      "the side announces more files than it holds and is blank after them: the licence-screen "
      "trick, not damage";
  const std::map<std::string, std::vector<std::string>> expected = {
      {"cut.fds", {cut(GAME_SIDES_BYTES - game_end())}},
      {"headered.fds", {header}},
      {"short-headered.fds", {header}},
      {"appended.fds", {appended(41)}},
      {"licence.fds", {trick}},
      {"ff-filled.fds", {trick}},
      {"empty.fds", {"an empty file: no side to list"}},
      {"cut-to-signature.fds", {cut(SIDE_BYTES - SIGNATURE_BYTES)}},
      {"cut-to-14-bytes.fds", {appended(SIGNATURE_BYTES - 1)}},
      {"only-side-cut.fds", {cut(SIDE_BYTES - 30000)}},
      {"no-side.fds", {"no whole side, and its bytes do not begin one: not a disk image"}},
  };
  // The sound ones, the damaged one and the blank rest with one byte
  // astray have none.
  EXPECT_EQ(notes, expected);
}

TEST(Scan, FailedMediumIsNoted) {
  // A read error cannot be made in a file here: the notes are asked directly.
  const std::string image = scratch_file("game.fds", two_side_game().bytes());
  std::FILE *const file = open_image(image.c_str());
  ASSERT_NE(file, nullptr);
  const Notes notes =
      find_notes(file, ImageOutcome{EXIT_READ_ERROR, std::int64_t{2} * SIDE_BYTES, -1});
  std::fclose(file);
  ASSERT_EQ(notes.count, 1U);
  EXPECT_STREQ(notes.text[0],
               "reading failed: the medium is at fault, not the image; copy it off and scan the "
               "copy");
}

// A tree of folders: what is taken, in which order, and where listings go.
class ScanTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root = scratch_directory("collection");
    const auto game = two_side_game().bytes();
    const auto shapes = published_shapes();
    const auto shape = [&](const std::string &name) {
      for (const Shape &s : shapes)
        if (s.name == name) return s.bytes;
      throw std::logic_error(name);
    };
    for (const std::string &folder :
         std::vector<std::string>{"a", "a" + SEP + "deep", "b", "c.fds", "empty"})
      fs::create_directory(fs::u8path(root + SEP + folder));
    write_file(root + SEP + "a" + SEP + "game.fds", game);
    write_file(root + SEP + "a" + SEP + "deep" + SEP + "GAME.FDS", shape("headered.fds"));
    write_file(root + SEP + "b" + SEP + "game.fds", shape("cut.fds"));
    write_file(root + SEP + "b" + SEP + "notes.txt", shape("cut.fds"));
    write_file(root + SEP + "c.fds" + SEP + "ディスク.fds", game);
    write_file(root + SEP + "z.Fds", shape("empty.fds"));
    headered = std::to_string(game_end() + 16 - SIDE_BYTES) + " excessive bytes";
    cut = std::to_string(game_end() - SIDE_BYTES) + " excessive bytes";
  }
  std::string at(const std::string &below) const { return root + SEP + below; }

  std::string root, headered, cut;
};

TEST_F(ScanTree, WalksEveryFolderInNameOrder) {
  const std::string a_deep = "a" + SEP + "deep" + SEP + "GAME.FDS";
  const std::string expected =
      at(a_deep) + ": status 4: " + headered + "\n" +     //
      at(a_deep) + ": status 4: Invalid disk header\n" +  //
      at(a_deep) +
      ": note: a 16-byte header in front: list a copy without its first 16 bytes, "
      "padded with zeros to whole sides\n" +
      at("a" + SEP + "game.fds") + ": OK\n" +                                //
      at("b" + SEP + "game.fds") + ": status 0: " + cut + "\n" +             //
      at("b" + SEP + "game.fds") + ": note: the last side is cut short, " +  //
      std::to_string(GAME_SIDES_BYTES - game_end()) +                        //
      " bytes missing: pad a copy with zeros to whole sides to list it\n" +  //
      at("c.fds" + SEP + "ディスク.fds") + ": OK\n" +                        //
      at("z.Fds") + ": note: an empty file: no side to list\n";
  const RunResult first = run_scan({"--verbose", root});
  expect_result(first, expected, "tolvane-scan: 3 of 5 images need attention\n", 1);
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
  const std::vector<std::string> expected = {"a" + SEP + "deep" + SEP + "GAME.FDS.txt",
                                             "a" + SEP + "game.fds.txt", "b" + SEP + "game.fds.txt",
                                             "c.fds" + SEP + "ディスク.fds.txt", "z.Fds.txt"};
  EXPECT_EQ(written, expected);
  // A folder of no image gets no folder of listings.
  EXPECT_FALSE(fs::exists(fs::u8path(listings + SEP + "empty")));
  // The same name in two folders: two listings, each its own image's.
  EXPECT_EQ(read_whole(listings + SEP + "a" + SEP + "game.fds.txt"),
            run_tool({at("a" + SEP + "game.fds")}).out);
  EXPECT_EQ(read_whole(listings + SEP + "b" + SEP + "game.fds.txt"),
            run_tool({at("b" + SEP + "game.fds")}).out);
  // An image named alone: its listing by its own name.
  const std::string alone = scratch_directory("alone");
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
           " bytes missing: pad a copy with zeros to whole sides to list it\n",
       "tolvane-scan: 1 of 1 images need attention\n",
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
           "tolvane-scan: 1 of 1 images need attention\n",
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
       "tolvane-scan: with -o, a folder must be named alone: '" + root + "'\n",
       2},
      {"-o with two images of one name",
       {"-o", blocked, game, at("b" + SEP + "game.fds")},
       "",
       "tolvane-scan: with -o, '" + game + "' and '" + at("b" + SEP + "game.fds") +
           "' would share a listing\n",
       2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    expect_result(run_scan(c.arguments), c.out, c.err, c.status);
  }
}

TEST(Scan, HelpAndVersion) {
  const RunResult help = run_scan({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: tolvane-scan [OPTION]... [IMAGE|FOLDER]...", 0), 0U);
  const RunResult version = run_scan({"--version", "--help"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("tolvane-scan (tolvane) ", 0), 0U);
}

TEST(Scan, NoOperandIsTheCurrentFolder) {
  // The scan starts where this test program is: in a folder of its own.
  const std::string folder = scratch_directory("here");
  write_file(folder + SEP + "game.fds", two_side_game().bytes());
  const fs::path was = fs::current_path();
  fs::current_path(fs::u8path(folder));
  const RunResult scanned = run_scan({"-v"});
  fs::current_path(was);
  expect_result(scanned, "." + SEP + "game.fds: OK\n", "", 0);
  // A folder named with its separator is not given a second one.
  expect_result(run_scan({"-v", folder + SEP}), folder + SEP + "game.fds: OK\n", "", 0);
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
                "tolvane-scan: 1 of 2 images need attention\n", 1);
  // Named as an operand, a link is followed.
  expect_result(run_scan({"-v", folder + "/loop"}),
                folder + "/loop/game.fds: OK\n" + folder +
                    "/loop/loop.fds: status 2: Can't open disk image '" + folder +
                    "/loop/loop.fds'\n",
                "tolvane-scan: 1 of 2 images need attention\n", 1);
}

TEST(Scan, TerminalShowsNoControlsFromAName) {
  const std::string folder = scratch_directory("terminal");
  // A screen clear and a stray byte; Windows names hold neither, and a DEL
  // beside Japanese, which a console must show as written, stands for them.
  const std::string name = is_posix() ? "\x1b[2J\xff.fds" : "ディスク\x7f.fds";
  const std::string shown = is_posix() ? "?[2J?.fds" : "ディスク?.fds";
  write_file(folder + SEP + name, {});
  RunOptions terminal = RunOptions::on_terminal();
  terminal.executable = scan_path();
  // Both streams on the terminal: the line, then the closing count.
  expect_result(run_tool({folder}, terminal),
                folder + SEP + shown +
                    ": note: an empty file: no side to list\n"
                    "tolvane-scan: 1 of 1 images need attention\n",
                "", 1);
  // Into a pipe or a file: the name's bytes.
  expect_result(run_scan({folder}),
                folder + SEP + name + ": note: an empty file: no side to list\n",
                "tolvane-scan: 1 of 1 images need attention\n", 1);
}

TEST(Scan, LongScanShowsItsProgressOnATerminal) {
  if (!is_posix()) GTEST_SKIP() << "a terminal for standard error alone is tested on POSIX";
  // Images that take a while each, as links to one: a scan of them runs past
  // a second.
  const std::string folder = scratch_directory("slow");
  ASSERT_TRUE(write_large_image(folder + "/00.fds", 32800));
  for (int link = 1; link < 40; ++link)
    fs::create_hard_link(folder + "/00.fds", folder + "/" + std::to_string(link + 10) + ".fds");
  RunOptions terminal;
  terminal.executable = scan_path();
  terminal.err = Target::terminal();
  const RunResult scanned = run_tool({folder}, terminal);
  EXPECT_EQ(scanned.status, 0);
  EXPECT_EQ(scanned.out, "");
  // One line that rewrites itself, counting, and is blanked at the end.
  const std::string shown = "\rtolvane-scan: ";
  ASSERT_EQ(scanned.err.rfind(shown, 0), 0U) << scanned.err;
  const std::size_t last = scanned.err.rfind(shown);
  const std::string last_line = scanned.err.substr(last, scanned.err.find('\r', last + 1) - last);
  EXPECT_EQ(scanned.err.substr(last + last_line.size()),
            "\r" + std::string(last_line.size() - 1, ' ') + "\r");
  EXPECT_NE(last_line.find(" images, 0 need attention"), std::string::npos) << last_line;
}

}  // namespace
}  // namespace tolvane::testing
