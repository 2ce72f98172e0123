// Every cut of a sound image, and a read error at every byte: exact status and listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_builder.h"
#include "support/in_process.h"
#include "two_side_game.h"

namespace tolvane::testing {
namespace {

// The disk line with its separator, and the file lines, of each side.
struct SideLines {
  std::string head;
  std::vector<std::string> files;
};

std::vector<SideLines> split_listing(const std::string &listing) {
  std::vector<SideLines> sides;
  std::size_t at = 0;
  while (at < listing.size()) {
    SideLines side;
    const std::size_t head_end = listing.find('\n', listing.find('\n', at) + 1) + 1;
    side.head = listing.substr(at, head_end - at);
    at = head_end;
    while (listing.compare(at, SEPARATOR.size(), SEPARATOR) != 0) {
      const std::size_t end = listing.find('\n', at) + 1;
      side.files.push_back(listing.substr(at, end - at));
      at = end;
    }
    at += SEPARATOR.size();
    sides.push_back(side);
  }
  return sides;
}

// A file measured at its full size whose bytes from `present` on cannot be
// had: with Fault::END it holds only the bytes before, as when it shrinks
// during the run, and each read past the cut comes up short; with
// Fault::READ_ERROR reading them fails. The result follows from where the cut
// falls.
RunResult expected_cut(const ImageBuilder &builder, const std::vector<SideLines> &lines,
                       std::size_t present, std::size_t full, Fault fault = Fault::END) {
  RunResult expected;
  expected.status = 0;
  if (full % SIDE_BYTES != 0)
    expected.err = diagnostic(std::to_string(full % SIDE_BYTES) + " excessive bytes\n");
  // A read error ends the run wherever the walk needs a byte past the cut;
  // an end of the image ends it only where a whole block is missing.
  const bool read_error = fault == Fault::READ_ERROR;
  const auto unreadable = [&expected] {
    expected.err += read_error_diagnostic();
    expected.status = 9;
    return expected;
  };
  const auto ended = [&expected](const std::string &message, int status) {
    expected.err += diagnostic(message);
    expected.status = status;
    return expected;
  };
  for (std::size_t side = 0; side < full / SIDE_BYTES; ++side) {
    if (present < side * SIDE_BYTES + SIDE_HEADER_BYTES)
      return read_error ? unreadable() : ended("Can't read disk header\n", 3);
    expected.out += lines[side].head;
    for (std::size_t file = 0; file < lines[side].files.size(); ++file) {
      const std::size_t entry = builder.entry_offset(side, file);
      if (present < entry + FILE_HEADER_BYTES) {
        if (read_error) return unreadable();
        break;  // short header: the side ends quietly
      }
      if (present == entry + FILE_HEADER_BYTES)  // the data block's code is past the end
        return read_error ? unreadable() : ended("Invalid file header $FFFFFFFF\n", 7);
      expected.out += lines[side].files[file];
    }
    expected.out += SEPARATOR;
  }
  return expected;
}

// Lists the image cut at every length from `shortest` to `longest`: as a file
// of that length, as the whole image shrunk to it during the run, and as the
// whole image unreadable from that byte on.
void sweep(std::size_t shortest, std::size_t longest) {
  const ImageBuilder builder = two_side_game();
  const std::vector<std::uint8_t> image = builder.bytes();
  const RunResult whole = list_bytes(image);
  ASSERT_EQ(whole.status, 0);
  ASSERT_EQ(whole.err, "");
  const std::vector<SideLines> lines = split_listing(whole.out);
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(lines[0].files.size(), 4u);
  ASSERT_EQ(lines[1].files.size(), 3u);
  ASSERT_LE(longest, image.size());

  TempStream stream(image);
  Capture capture;
  for (std::size_t length = longest + 1; length-- > shortest;) {
    stream.truncate(length);
    // Cut for good: only the whole sides before the cut are listed.
    const RunResult cut = capture.list(stream.get(), static_cast<std::int64_t>(length));
    std::string sides;
    for (std::size_t side = 0; side < length / SIDE_BYTES; ++side) {
      sides += lines[side].head;
      for (const std::string &file : lines[side].files) sides += file;
      sides += SEPARATOR;
    }
    const std::string warning =
        length % SIDE_BYTES != 0
            ? diagnostic(std::to_string(length % SIDE_BYTES) + " excessive bytes\n")
            : "";
    ASSERT_EQ(cut.out, sides) << "cut at " << length;
    ASSERT_EQ(cut.err, warning) << "cut at " << length;
    ASSERT_EQ(cut.status, 0) << "cut at " << length;

    // Shrunk during the run: measured whole, read cut.
    const RunResult shrunk = capture.list(stream.get(), static_cast<std::int64_t>(image.size()));
    const RunResult expected = expected_cut(builder, lines, length, image.size());
    ASSERT_EQ(shrunk.out, expected.out) << "shrunk to " << length;
    ASSERT_EQ(shrunk.err, expected.err) << "shrunk to " << length;
    ASSERT_EQ(shrunk.status, expected.status) << "shrunk to " << length;

    // Unreadable from this byte on, as a medium that fails there.
    if (!faulty_streams_supported()) continue;
    const RunResult failed = capture.list_faulty(image, length, Fault::READ_ERROR);
    const RunResult unread = expected_cut(builder, lines, length, image.size(), Fault::READ_ERROR);
    ASSERT_EQ(failed.out, unread.out) << "failing at " << length;
    ASSERT_EQ(failed.err, unread.err) << "failing at " << length;
    ASSERT_EQ(failed.status, unread.status) << "failing at " << length;
  }
}

// Every length from the empty file to the whole two sides, in two halves that
// run side by side.
TEST(Truncation, EveryLengthWithinTheFirstSide) { sweep(0, SIDE_BYTES - 1); }

TEST(Truncation, EveryLengthFromTheSecondSideOn) { sweep(SIDE_BYTES, std::size_t{2} * SIDE_BYTES); }

}  // namespace
}  // namespace tolvane::testing
