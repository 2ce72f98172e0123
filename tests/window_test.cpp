// The walk read through a small window: it says exactly what the walk of
// the image read block by block says, whatever byte a medium fails or ends
// at, for every shape the suite builds; and it serves the blocks inside the
// bytes it read last without asking the image again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "disk/window.h"
#include "image_builder.h"
#include "support/every_shape.h"
#include "support/in_process.h"
#include "two_side_game.h"

namespace tolvane::testing {
namespace {

// The bytes a walk reads, and those around them, of an image of `size`
// bytes: each side's first bytes and its header's end, every page's edges,
// and a byte in every 509 between.
std::set<std::size_t> fault_places(std::size_t size) {
  std::set<std::size_t> places;
  for (std::size_t side = 0; side < size; side += SIDE_BYTES)
    for (const std::size_t at :
         {side, side + 1, side + 55, side + 57, side + 58, side + 74, side + 75})
      if (at < size) places.insert(at);
  for (std::size_t page = WINDOW_PAGE_SIZE; page < size; page += WINDOW_PAGE_SIZE)
    for (const std::size_t at : {page - 1, page}) places.insert(at);
  for (std::size_t at = 0; at < size; at += 509) places.insert(at);
  return places;
}

TEST(Window, SaysWhatTheWalkOfEachBlockSays) {
  if (!faulty_streams_supported()) GTEST_SKIP() << "this C library makes no stream of our own";
  Capture capture;
  std::vector<Shape> shapes = every_shape();
  // Entries that straddle pages: 255 empty files on one side.
  ImageBuilder many;
  many.side("MANY");
  for (unsigned file = 0; file < 255; ++file) many.file(file, "EMPTY", 0x6000, 0);
  shapes.push_back({"many.fds", many.bytes()});
  for (const Shape &shape : shapes) {
    SCOPED_TRACE(shape.name);
    for (const std::size_t at : fault_places(shape.bytes.size())) {
      for (const Fault fault : {Fault::READ_ERROR, Fault::SILENT_READ_ERROR, Fault::END}) {
        const RunResult blocks = capture.list_faulty(shape.bytes, at, fault);
        const RunResult paged = capture.list_faulty(shape.bytes, at, fault, true);
        ASSERT_EQ(paged.status, blocks.status) << "at " << at;
        ASSERT_EQ(paged.out, blocks.out) << "at " << at;
        ASSERT_EQ(paged.err, blocks.err) << "at " << at;
      }
    }
  }
}

// An image in memory that counts the calls made of it, and the bytes they
// asked for.
struct CountedImage {
  std::vector<std::uint8_t> bytes;
  std::size_t calls = 0;
  std::size_t asked = 0;
};

std::size_t read_counted(void *context, std::int64_t offset, void *buffer, std::size_t size,
                         int *error) {
  CountedImage &image = *static_cast<CountedImage *>(context);
  ++image.calls;
  image.asked += size;
  *error = 0;
  const auto from = static_cast<std::size_t>(offset);
  if (from >= image.bytes.size()) return 0;
  const std::size_t taken = std::min(size, image.bytes.size() - from);
  std::memcpy(buffer, image.bytes.data() + from, taken);
  return taken;
}

// A read outside the bytes held asks the image for the bytes from its offset
// to the end of the page holding its last byte, and the reads inside them ask
// nothing more; one past them, or before them, reads again from there; one
// larger than a page goes to the image alone; at the image's end a read
// gives the bytes there are.
TEST(Window, ServesTheRestOfThePageReadLast) {
  CountedImage image{two_side_game().bytes()};
  static ReadWindow window;  // 8 KiB: no stack frame holds it
  start_window(window, ImageReader{read_counted, &image});
  const ImageReader reader = window_reader(window);
  constexpr std::int64_t page = WINDOW_PAGE_SIZE;
  std::vector<std::uint8_t> into(2 * WINDOW_PAGE_SIZE);
  int error = -1;
  const auto read = [&](std::int64_t at, std::size_t size) {
    return reader.read_at(reader.context, at, into.data(), size, &error);
  };
  const auto read_is = [&](std::int64_t at, std::size_t size) {
    ASSERT_EQ(read(at, size), size) << "at " << at;
    EXPECT_EQ(std::memcmp(into.data(), image.bytes.data() + at, size), 0) << "at " << at;
  };
  read_is(100, 56);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(image.calls, 1U);
  EXPECT_EQ(image.asked, WINDOW_PAGE_SIZE - 100);
  read_is(page - 17, 17);  // the page's last bytes
  EXPECT_EQ(image.calls, 1U);
  read_is(page - 16, 17);  // one byte past it: to the end of the next page
  EXPECT_EQ(image.calls, 2U);
  EXPECT_EQ(image.asked, WINDOW_PAGE_SIZE - 100 + WINDOW_PAGE_SIZE + 16);
  read_is(2 * page - 17, 17);
  EXPECT_EQ(image.calls, 2U);
  read_is(0, 16);  // before them
  EXPECT_EQ(image.calls, 3U);
  read_is(0, WINDOW_PAGE_SIZE + 1);
  EXPECT_EQ(image.calls, 4U);
  const auto size = static_cast<std::int64_t>(image.bytes.size());
  EXPECT_EQ(read(size - 10, 17), 10U);
  EXPECT_EQ(read(size - 5, 17), 5U);  // the end is known from the read that reached it
  EXPECT_EQ(read(size, 1), 0U);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(image.calls, 5U);
}

// The game's two sides walked through the window: its listing, with fewer
// calls than the 18 blocks the walk reads (a side's header and its eight
// entries, each side).
TEST(Window, ServesSeveralBlocksACall) {
  CountedImage game{two_side_game().bytes()};
  static ReadWindow window;  // 8 KiB: no stack frame holds it
  start_window(window, ImageReader{read_counted, &game});
  std::FILE *const out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  const ExitStatus status = list_image(Walk{window_reader(window), IMAGE_PATH, out, NAMES_RAW},
                                       static_cast<std::int64_t>(game.bytes.size()));
  EXPECT_EQ(status, EXIT_OK);
  std::string listed(static_cast<std::size_t>(std::ftell(out)), '\0');
  std::rewind(out);
  EXPECT_EQ(std::fread(listed.data(), 1, listed.size(), out), listed.size());
  std::fclose(out);
  EXPECT_EQ(listed, list_bytes(game.bytes).out);
  EXPECT_LT(game.calls, 18U);
  EXPECT_GT(game.calls, 0U);
}

}  // namespace
}  // namespace tolvane::testing
