// tolvane-scan's notes: each case an image's bytes tell, its near misses,
// and nothing told from bytes that were not read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "image_builder.h"
#include "published_shapes.h"
#include "scan/notes.h"
#include "support/faulty_stream.h"
#include "support/process.h"
#include "support/scan_run.h"
#include "two_side_game.h"

namespace fs = std::filesystem;

namespace tolvane::testing {
namespace {

// Each case the bytes tell, and the near misses that must not be taken for it.
TEST(ScanNotes, NotesTellEachCase) {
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
TEST(ScanNotes, NotesAreToldOnlyFromBytesRead) {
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
    const Front front = read_front(stream_reader(image), size);
    const ExitStatus status = front.read_error != 0 ? EXIT_READ_ERROR : c.status;
    const Notes notes =
        find_notes(stream_reader(image), front, ImageOutcome{status, size, 0, c.failed_at});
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
  ImageFile image;
  if (!open_image(scratch_file("image.fds", bytes).c_str(), image)) return {"cannot open"};
  const auto size = static_cast<std::int64_t>(bytes.size());
  const ImageReader reader = reader_of(image);
  const Notes notes = find_notes(reader, read_front(reader, size),
                                 ImageOutcome{status, size - start, start, failed_at});
  close_image(image);
  return std::vector<std::string>(notes.text, notes.text + notes.count);
}

// A side cut short is told by what it lost, its blocks walked as far as its
// bytes go; a header walked over is told only where its side count is not the
// sides that follow it, whole or cut.
TEST(ScanNotes, CutSidesAndHeadersAreToldByWhatTheyHold) {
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

// The licence-screen trick on a last side whose one file runs 10 bytes past
// the side's end, into 100 zero bytes appended: what follows the file, to
// the file's end, is blank, and the note says so.
TEST(ScanNotes, TheTrickIsToldWhereTheLastFileRunsIntoTheBytesAfter) {
  SideDescription side;
  side.disk_name = "PAST";
  side.announced_files = 2;
  FileDescription file;
  file.name = "LONG";
  file.load_address = 0x6000;
  // Its data block ends 10 bytes past the side.
  file.data_size = SIDE_BYTES + 10 - (58 + 16 + 1);
  side.files.push_back(file);
  std::vector<std::uint8_t> bytes = ImageBuilder::side_content(side);
  ASSERT_EQ(bytes.size(), SIDE_BYTES + 10);
  bytes.resize(SIDE_BYTES + 100, 0);
  const std::string image = scratch_file("past.fds", bytes);
  expect_result(run_scan({image}),
                image + ": status 6: 100 excessive bytes\n" + image +
                    ": status 6: Invalid file header $00\n" + image +
                    ": note: 100 bytes appended after the last side: no side is missing, list it "
                    "as it is\n" +
                    image +
                    ": note: the side announces more files than it holds and is blank after "
                    "them: the licence-screen trick, not damage\n",
                "tolvane-scan: 1 of 1 images need attention: 1 with the licence-screen trick, 1 "
                "with bytes appended\n",
                1);
}

}  // namespace
}  // namespace tolvane::testing
