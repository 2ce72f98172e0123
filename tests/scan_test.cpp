// tolvane-scan as a user runs it: its lines, listings and status held to
// tolvane's own on every shape, its notes, operands, options and statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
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
#include "support/faulty_stream.h"
#include "support/process.h"
#include "support/scan_run.h"
#include "two_side_game.h"

namespace fs = std::filesystem;

namespace tolvane::testing {
namespace {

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

// A line as it was before tolvane-scan escaped it: one that begins with a
// backslash holds "\n" for a line feed, "\r" for a carriage return and
// "\\" for a backslash.
std::string unescaped(const std::string &line) {
  if (line.empty() || line[0] != '\\') return line;
  std::string text;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      text += line[i + 1] == 'n' ? '\n' : line[i + 1] == 'r' ? '\r' : line[i + 1];
      ++i;
    } else {
      text += line[i];
    }
  }
  return text;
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

// Each case the bytes tell, and the near misses that must not be taken for it.
TEST(Scan, NotesTellEachCase) {
  const std::string folder = scratch_directory("published");
  for (const Shape &shape : published_shapes()) write_file(folder + SEP + shape.name, shape.bytes);
  const RunResult scanned = run_scan({folder});
  EXPECT_EQ(scanned.status, 1);
  std::map<std::string, std::vector<std::string>> notes;
  for (const std::string &escaped : lines_of(scanned.out, scanned.line_end)) {
    const std::string line = unescaped(escaped);
    const std::size_t at = line.find(": note: ");
    if (at != std::string::npos)
      notes[line.substr(folder.size() + SEP.size(), at - folder.size() - SEP.size())].push_back(
          line.substr(at + 8));
  }
  const std::string header =
      "a 16-byte header in front: -H lists the sides after it, --fixed makes a copy without it";
  const auto cut = [](std::size_t missing, const std::string &loss = "none of them a file's") {
    return "the last side is cut short, " + std::to_string(missing) + " bytes missing, " + loss +
           ": --fixed makes a copy padded with zeros to whole sides";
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
      {"cut-to-signature.fds",
       {cut(SIDE_BYTES - SIGNATURE_BYTES, "among them part of its side header")}},
      {"cut-to-14-bytes.fds", {appended(SIGNATURE_BYTES - 1)}},
      {"only-side-cut.fds", {cut(SIDE_BYTES - 30000)}},
      {"no-side.fds", {"no whole side, and its bytes do not begin one: not a disk image"}},
      // "FDS" with another fourth byte is no header: what follows the first
      // side is then bytes appended.
      {"fds-then-00.fds", {appended(16 + game_end() - SIDE_BYTES)}},
      {"fds-then-1b.fds", {appended(16 + game_end() - SIDE_BYTES)}},
      {"licence-side-a.fds", {trick}},
      {"licence-appended.fds", {appended(41), trick}},
      // A name on the disk with a line feed in it stays in its one line.
      {"cut-in-forged-name.fds",
       {cut(SIDE_BYTES - 200, "among them the last 3971 bytes of file 000 'X: OK\nY'")}},
  };
  // The sound ones, the damaged ones, and the blank rests with one byte
  // astray or of another fill have none.
  EXPECT_EQ(notes, expected);
  // The closing count: the images of each case, an image in more than one
  // (the trick with bytes appended); those that no note tells are damaged.
  EXPECT_EQ(scanned.err, with_line_ends("tolvane-scan: 22 of 24 images need attention: 2 with a "
                                        "header, 4 with the licence-screen trick, 4 cut short, 5 "
                                        "with bytes appended, 1 short of a side, 1 empty, 6 "
                                        "damaged\n",
                                        scanned.line_end));
}

// A note is told only from bytes that were read: a read that fails on the way
// (a medium going bad) leaves the read failure's note alone, and says where
// and why, so that the image's outcome becomes that failure. The notes are
// asked of an image stream whose reads fail at a chosen byte.
TEST(Scan, NotesAreToldOnlyFromBytesRead) {
  if (!faulty_streams_supported()) GTEST_SKIP() << "no stream of the test's own here";
  const std::string reading_failed = READING_FAILED_NOTE;
  const std::int64_t side = SIDE_BYTES;
  const auto end = static_cast<std::int64_t>(game_end());
  struct Case {
    const char *label;
    const char *shape;
    ExitStatus status;
    std::int64_t failed_at;  // as the walk left it
    std::size_t fault_at;
    std::vector<std::string> notes;
    bool read_fails;
  };
  const std::string cut = "the last side is cut short, " +
                          std::to_string(GAME_SIDES_BYTES - game_end()) +
                          " bytes missing, none of them a file's: --fixed makes a copy padded "
                          "with zeros to whole sides";
  const std::string trick =
      "the side announces more files than it holds and is blank after them: the licence-screen "
      "trick, not damage";
  const Case cases[] = {
      {"a cut side's start unread", "cut.fds", EXIT_OK, side, SIDE_BYTES, {reading_failed}, true},
      {"a cut side read whole", "cut.fds", EXIT_OK, side, NO_FAULT, {cut}, false},
      {"a header unread", "headered.fds", EXIT_BAD_DISK_HEADER, 0, 0, {reading_failed}, true},
      {"a blank rest unread",
       "licence.fds",
       EXIT_BAD_FILE_HEADER,
       end,
       game_end() + 5000,
       {reading_failed},
       true},
      {"a blank rest read whole",
       "licence.fds",
       EXIT_BAD_FILE_HEADER,
       end,
       NO_FAULT,
       {trick},
       false},
      {"the walk's own read failed",
       "whole.fds",
       EXIT_READ_ERROR,
       -1,
       NO_FAULT,
       {reading_failed},
       false},
  };
  const std::vector<Shape> shapes = published_shapes();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const auto shape = std::find_if(shapes.begin(), shapes.end(),
                                    [&c](const Shape &s) { return s.name == c.shape; });
    ASSERT_NE(shape, shapes.end());
    std::FILE *const image = open_faulty_stream(shape->bytes, c.fault_at, Fault::READ_ERROR);
    ASSERT_NE(image, nullptr);
    // As the scan does: the front first, whose failed read is the walk's.
    const auto size = static_cast<std::int64_t>(shape->bytes.size());
    const Front front = read_front(image, size);
    const ExitStatus status = front.read_error != 0 ? EXIT_READ_ERROR : c.status;
    const Notes notes = find_notes(image, front, ImageOutcome{status, size, 0, c.failed_at});
    std::fclose(image);
    EXPECT_EQ(std::vector<std::string>(notes.text, notes.text + notes.count), c.notes);
    EXPECT_EQ(front.read_error != 0 || notes.read_error != 0, c.read_fails);
  }
}

// The notes on an image whose bytes are `bytes`, walked from `start` (past a
// header, as -H walks it) with `status` and the last diagnostic at
// `failed_at`, as the scan asks for them.
std::vector<std::string> notes_on(const std::vector<std::uint8_t> &bytes, std::int64_t start,
                                  ExitStatus status = EXIT_OK, std::int64_t failed_at = -1) {
  std::FILE *const image = open_image(scratch_file("image.fds", bytes).c_str());
  if (image == nullptr) return {"cannot open"};
  const auto size = static_cast<std::int64_t>(bytes.size());
  const Notes notes = find_notes(image, read_front(image, size),
                                 ImageOutcome{status, size - start, start, failed_at});
  std::fclose(image);
  return std::vector<std::string>(notes.text, notes.text + notes.count);
}

// A side cut short is told by what it lost, its blocks walked as far as its
// bytes go; a header walked over is told only where its side count is not the
// sides that follow it, whole or cut.
TEST(Scan, CutSidesAndHeadersAreToldByWhatTheyHold) {
  const ImageBuilder game = two_side_game();
  const auto whole = game.bytes();
  const auto first = [](std::vector<std::uint8_t> bytes, std::size_t count) {
    bytes.resize(count);
    return bytes;
  };
  const auto with_header = [](std::uint8_t sides, const std::vector<std::uint8_t> &image) {
    std::vector<std::uint8_t> bytes = {'F', 'D', 'S', 0x1A, sides};
    bytes.resize(16);
    bytes.insert(bytes.end(), image.begin(), image.end());
    return bytes;
  };
  const auto cut = [](std::size_t kept, const std::string &loss) {
    return "the last side is cut short, " + std::to_string(GAME_SIDES_BYTES - kept) +
           " bytes missing, " + loss + ": --fixed makes a copy padded with zeros to whole sides";
  };
  const std::size_t header_of_file_6 = game.entry_offset(1, 2);
  auto announcing_four = whole;
  announcing_four[SIDE_BYTES + FILE_COUNT_AT] = 4;
  struct Case {
    const char *label;
    std::vector<std::uint8_t> bytes;
    std::int64_t start;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"cut in the filler",
       first(whole, game_end()),
       0,
       {cut(game_end(), "none of them a file's")}},
      {"cut in a file's data by one byte",
       first(whole, game_end() - 1),
       0,
       {cut(game_end() - 1, "among them the last 1 bytes of file 006 'SPRITES'")}},
      {"cut through a file header",
       first(whole, header_of_file_6 + 5),
       0,
       {cut(header_of_file_6 + 5, "among them a file header")}},
      {"cut through the side header",
       first(whole, SIDE_BYTES + 30),
       0,
       {cut(SIDE_BYTES + 30, "among them part of its side header")}},
      {"cut after the side header, its files announced",
       first(whole, SIDE_BYTES + 58),
       0,
       {cut(SIDE_BYTES + 58, "among them 3 of the files it announces")}},
      {"cut after the last file, one more announced",
       first(announcing_four, game_end()),
       0,
       {cut(game_end(), "among them 1 of the files it announces")}},
      {"a header walked over, its count agreeing",
       with_header(2, first(whole, game_end())),
       16,
       {cut(game_end(), "none of them a file's")}},
      {"a header walked over, its count above",
       with_header(3, first(whole, game_end())),
       16,
       {"its 16-byte header's side count is 3, but 2 follow it",
        cut(game_end(), "none of them a file's")}},
      {"a header walked over, its count below",
       with_header(1, whole),
       16,
       {"its 16-byte header's side count is 1, but 2 follow it"}},
      {"a header not walked over",
       with_header(2, whole),
       0,
       {"a 16-byte header in front: -H lists the sides after it, --fixed makes a copy without "
        "it"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(notes_on(c.bytes, c.start), c.notes);
  }
}

// A copy of `bytes` made by hand as --fixed makes one: without a header in
// front, padded with zeros to whole sides when its last side is cut short.
std::vector<std::uint8_t> fixed_by_hand(std::vector<std::uint8_t> bytes) {
  static const std::uint8_t header[] = {'F', 'D', 'S', 0x1A};
  if (bytes.size() >= 16 && std::equal(header, header + 4, bytes.begin()))
    bytes.erase(bytes.begin(), bytes.begin() + 16);
  const std::size_t remainder = bytes.size() % SIDE_BYTES;
  const auto side = two_side_game().bytes();
  if (remainder >= SIGNATURE_BYTES &&
      std::equal(side.begin(), side.begin() + SIGNATURE_BYTES,
                 bytes.end() - static_cast<std::ptrdiff_t>(remainder)))
    bytes.resize(bytes.size() - remainder + SIDE_BYTES, 0);
  return bytes;
}

// With -H, a headered image says exactly what tolvane says of a copy without
// its header, and its listing is that copy's, byte for byte; with --fixed,
// each image with a header or a side cut short gets a copy, the one a person
// would make by hand, and no other image does.
TEST(Scan, HeaderedAndFixedImagesAreTolvanesCopies) {
  const std::string folder = scratch_directory("headered");
  const std::string copies = scratch_directory("copies");
  const std::string listings = scratch_directory("headered-listings");
  const std::string copy_listings = scratch_directory("copy-listings");
  const std::string fixed = scratch_directory("fixed");
  std::vector<Shape> shapes = published_shapes();
  const auto game = two_side_game().bytes();
  std::vector<std::uint8_t> licence_headered = {'F', 'D', 'S', 0x1A, 2};
  licence_headered.resize(16);
  const auto licence = published_shape("licence.fds");
  licence_headered.insert(licence_headered.end(), licence.begin(), licence.end());
  shapes.push_back({"licence-headered.fds", licence_headered});
  std::vector<std::string> headered;
  for (const Shape &shape : shapes) {
    write_file(folder + SEP + shape.name, shape.bytes);
    if (shape.bytes.size() >= 16 && shape.bytes[0] == 'F' && shape.bytes[3] == 0x1A) {
      headered.push_back(shape.name);
      write_file(copies + SEP + shape.name,
                 std::vector<std::uint8_t>(shape.bytes.begin() + 16, shape.bytes.end()));
    }
  }
  ASSERT_EQ(headered.size(), 3U);
  const RunResult scanned = run_scan({"-v", "-H", "-o", listings, "--fixed", fixed, folder});
  const RunResult plain = run_scan({"-v", "-o", copy_listings, copies});
  // The lines of each headered image, and of its copy, its own path cut off.
  const auto lines_for = [](const RunResult &run, const std::string &path) {
    std::vector<std::string> found;
    for (const std::string &line : lines_of(run.out, run.line_end))
      if (line.rfind(path + ": ", 0) == 0) found.push_back(line.substr(path.size()));
    return found;
  };
  for (const std::string &name : headered) {
    SCOPED_TRACE(name);
    EXPECT_EQ(lines_for(scanned, folder + SEP + name), lines_for(plain, copies + SEP + name));
    EXPECT_EQ(read_whole(listings + SEP + name + ".txt"),
              read_whole(copy_listings + SEP + name + ".txt"));
  }
  // The fixed copies: those of the images with a header or a side cut short.
  std::vector<std::string> made;
  for (const auto &entry : fs::directory_iterator(fs::u8path(fixed)))
    made.push_back(entry.path().filename().u8string());
  std::sort(made.begin(), made.end());
  std::vector<std::string> wanted;
  for (const Shape &shape : shapes) {
    const auto by_hand = fixed_by_hand(shape.bytes);
    if (by_hand == shape.bytes) continue;
    wanted.push_back(shape.name);
    SCOPED_TRACE(shape.name);
    EXPECT_TRUE(read_whole(fixed + SEP + shape.name) ==
                std::string(by_hand.begin(), by_hand.end()));
    // Each copy is checked too, under its own path.
    const RunResult listed = run_tool({fixed + SEP + shape.name});
    if (listed.status == 0 && listed.err.empty()) {
      EXPECT_NE(scanned.out.find(fixed + SEP + shape.name + ": OK"), std::string::npos);
    }
  }
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(made, wanted);
  // Without -H, the same copies: the header is left out all the same.
  const std::string fixed_anyway = scratch_directory("fixed-without-h");
  run_scan({"--fixed", fixed_anyway, folder});
  for (const std::string &name : wanted)
    EXPECT_TRUE(read_whole(fixed_anyway + SEP + name) == read_whole(fixed + SEP + name)) << name;
  // Nothing of the images changed.
  for (const Shape &shape : shapes)
    EXPECT_TRUE(read_whole(folder + SEP + shape.name) ==
                std::string(shape.bytes.begin(), shape.bytes.end()))
        << shape.name;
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
                    "tolvane-scan: 1 of 1 images need attention: 1 empty\n",
                "", 1);
  // Into a pipe or a file: the name's bytes.
  expect_result(run_scan({folder}),
                folder + SEP + name + ": note: an empty file: no side to list\n",
                "tolvane-scan: 1 of 1 images need attention: 1 empty\n", 1);
}

// A folder whose scan runs past a second: links to one image of 32,800 sides
// with 15 bytes appended, so that every image needs attention; their names
// are short ("NN.fds").
std::string slow_folder() {
  std::string folder = scratch_directory("slow");
  const std::string first = folder + SEP + "10.fds";
  EXPECT_TRUE(write_large_image(first, 32800));
  std::ofstream(fs::u8path(first), std::ios::binary | std::ios::app) << "fifteen bytes!!";
  for (int link = 11; link < 40; ++link)
    fs::create_hard_link(fs::u8path(first),
                         fs::u8path(folder + SEP + std::to_string(link) + ".fds"));
  return folder;
}

// The screen a terminal shows for `text`: its lines, each carriage return
// taking the cursor back to the line's start, where what follows overwrites;
// blanks at a line's end are not told apart from none.
std::vector<std::string> screen_lines(const std::string &text) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (const char c : text) {
    if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else if (c == '\r') {
      column = 0;
    } else {
      std::string &line = lines.back();
      if (column < line.size()) {
        line[column] = c;
      } else {
        line += c;
      }
      ++column;
    }
  }
  for (std::string &line : lines) line.erase(line.find_last_not_of(' ') + 1);
  return lines;
}

// While a scan runs past a second, standard error on a terminal shows one
// line that rewrites itself, counting, never wider than the terminal, and is
// blanked at the end: only where no report line can cut into it on its way
// to the same screen (standard output a file), never beside a pipe.
TEST(Scan, ProgressOnlyWhereNoLineCanCutIntoIt) {
  if (!is_posix()) GTEST_SKIP() << "a terminal for standard error alone is tested on POSIX";
  const std::string folder = slow_folder();
  const std::string count =
      "tolvane-scan: 30 of 30 images need attention: 30 with bytes appended\n";
  struct Case {
    const char *label;
    Target out;
    int columns;
    std::size_t widest;  // how wide the progress line may be, 0 for none
  };
  const Case cases[] = {
      {"standard output a file, a terminal of unknown width", Target{}, 0, 79},
      {"standard output a file, a narrow terminal", Target{}, 20, 19},
      {"standard output a pipe", Target::pipe(), 80, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    RunOptions options;
    options.out = c.out;
    options.err = Target::terminal();
    options.err.columns = c.columns;
    const RunResult scanned = run_scan({folder}, options);
    EXPECT_EQ(scanned.status, 1);
    EXPECT_EQ(lines_of(scanned.out, "\n").size(), 60U);
    ASSERT_GE(scanned.err.size(), count.size());
    EXPECT_EQ(scanned.err.substr(scanned.err.size() - count.size()), count);
    const std::string shown = scanned.err.substr(0, scanned.err.size() - count.size());
    if (c.widest == 0) {
      EXPECT_EQ(shown, "");
      continue;
    }
    // Each write begins with a carriage return; the last blanks the line.
    ASSERT_EQ(shown.rfind("\rtolvane-scan: ", 0), 0U) << shown;
    std::size_t widest = 0;
    for (std::size_t at = 0; at < shown.size();) {
      const std::size_t next = shown.find('\r', at + 1);
      const std::size_t width = (next == std::string::npos ? shown.size() : next) - at - 1;
      widest = std::max(widest, width);
      at = next == std::string::npos ? shown.size() : next;
    }
    // A terminal narrower than the text gets it cut to fit.
    if (c.widest < 30) {
      EXPECT_EQ(widest, c.widest) << shown;
    } else {
      EXPECT_LE(widest, c.widest) << shown;
    }
    EXPECT_EQ(screen_lines(shown), std::vector<std::string>{""}) << "not blanked: " << shown;
  }
}

// Both streams on one terminal, images needing attention on the way: no line
// of the screen holds both progress text and a report line.
TEST(Scan, ProgressNeverSharesALineOfTheScreen) {
  if (!is_posix()) GTEST_SKIP() << "a pseudo-terminal for both streams is tested on POSIX";
  const std::string folder = slow_folder();
  // Report lines shorter than the progress line, which would leave its end
  // showing if it were not blanked first.
  const fs::path was = fs::current_path();
  fs::current_path(fs::u8path(folder));
  const RunResult scanned = run_scan({"."}, RunOptions::on_terminal());
  fs::current_path(was);
  EXPECT_EQ(scanned.status, 1);
  std::vector<std::string> expected = {
      "tolvane-scan: 30 of 30 images need attention: 30 with bytes appended"};
  for (int link = 10; link < 40; ++link) {
    const std::string path = "./" + std::to_string(link) + ".fds";
    expected.push_back(path + ": status 0: 15 excessive bytes");
    expected.push_back(path +
                       ": note: 15 bytes appended after the last side: no side is missing, "
                       "list it as it is");
  }
  std::size_t progress_lines = 0;
  for (const std::string &line : screen_lines(scanned.out)) {
    if (line.empty()) continue;
    if (std::find(expected.begin(), expected.end(), line) != expected.end()) continue;
    const bool progress = line.rfind("tolvane-scan: ", 0) == 0 &&
                          line.find(" need attention") != std::string::npos &&
                          line.find(" of ") == std::string::npos;
    EXPECT_TRUE(progress) << "a line of the screen mixes its text: " << line;
    progress_lines += progress ? 1 : 0;
  }
  EXPECT_EQ(lines_of(scanned.out, "\n").size(), expected.size()) << scanned.out;
  EXPECT_GT(scanned.out.find("\rtolvane-scan: "), 0U) << "no progress shown";
  EXPECT_EQ(progress_lines, 0U) << "the progress line stays behind";
}

}  // namespace
}  // namespace tolvane::testing
