// tolvane-scan's headers and fixed copies: a header is all of its 16 bytes,
// a copy that still needs attention is told and counted and its image's note
// promises no cure, a copy that says what its image says is told once, and
// an image that changes while it is copied is said to have changed.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "image_builder.h"
#include "published_shapes.h"
#include "scan/fixed.h"
#include "support/faulty_stream.h"
#include "support/process.h"
#include "support/scan_run.h"
#include "two_side_game.h"

namespace fs = std::filesystem;

namespace tolvane::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes headered(std::uint8_t sides, const Bytes &image) {
  Bytes bytes = {'F', 'D', 'S', 0x1A, sides};
  bytes.resize(16);
  bytes.insert(bytes.end(), image.begin(), image.end());
  return bytes;
}

// What the header's 16 bytes and the side count after it make of an image,
// with -H and without, and whether a copy is written.
TEST(FixedCopies, AHeaderIsAllOfItsSixteenBytes) {
  const std::string no_side =
      "note: no whole side, and its bytes do not begin one: not a disk image";
  struct Case {
    const char *label;
    Bytes bytes;
    std::vector<std::string> arguments;
    std::string out;  // each line after "PATH: "
    std::string err;
    bool copied;
  };
  const Bytes game = two_side_game().bytes();
  Bytes one_side(game.begin(), game.begin() + SIDE_BYTES);
  one_side.resize(SIDE_BYTES + 100, 'x');  // and bytes appended, which need attention
  const Bytes header = headered(0, {});
  const Bytes fifteen(header.begin(), header.end() - 1);
  const Case cases[] = {
      {"4 bytes of a header's start",
       {'F', 'D', 'S', 0x1A},
       {"--fixed"},
       "status 0: 4 excessive bytes\n" + no_side + "\n",
       "tolvane-scan: 1 of 1 images need attention: 1 short of a side\n",
       false},
      {"15 bytes of it, with -H",
       fifteen,
       {"-H", "--fixed"},
       "status 0: 15 excessive bytes\n" + no_side + "\n",
       "tolvane-scan: 1 of 1 images need attention: 1 short of a side\n",
       false},
      {"a header and nothing after it, with -H",
       header,
       {"-H"},
       "note: nothing after its 16-byte header: no side to list\n",
       "tolvane-scan: 1 of 1 images need attention: 1 empty\n",
       false},
      {"a header of 2 sides and nothing after it, with -H",
       headered(2, {}),
       {"-H"},
       "note: its 16-byte header's side count is 2, but 0 follow it\n"
       "note: nothing after its 16-byte header: no side to list\n",
       "tolvane-scan: 1 of 1 images need attention: 1 with a header, 1 empty\n",
       false},
      {"a header of 2 sides and 1 after it, with -H",
       headered(2, one_side),
       {"-H"},
       "status 0: 100 excessive bytes\n"
       "note: its 16-byte header's side count is 2, but 1 follows it\n"
       "note: 100 bytes appended after the last side: no side is missing, list it as it is\n",
       "tolvane-scan: 1 of 1 images need attention: 1 with a header, 1 with bytes appended\n",
       false},
  };
  int index = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string image = scratch_file("front-" + std::to_string(index++) + ".fds", c.bytes);
    const std::string fixed = scratch_directory("front-fixed");
    std::vector<std::string> arguments;
    for (const std::string &argument : c.arguments) {
      arguments.push_back(argument);
      if (argument == "--fixed") arguments.push_back(fixed);
    }
    arguments.push_back(image);
    std::string out;
    for (const std::string &line : lines_of(c.out, "\n")) out += image + ": " + line + "\n";
    expect_result(run_scan(arguments), out, c.err, 1);
    EXPECT_EQ(fs::exists(fs::u8path(fixed + SEP + fs::u8path(image).filename().u8string())),
              c.copied);
  }
}

// A headered image whose last side announces one file more than it holds,
// a stray $FF where that file's header would be: its copy still fails. The
// copy's lines are told, the image's note promises no cure, and the closing
// count says how many copies still need attention.
TEST(FixedCopies, ACopyThatStillFailsIsToldAndCounted) {
  Bytes game = two_side_game().bytes();
  game[SIDE_BYTES + FILE_COUNT_AT] = 4;
  game[game_end()] = 0xFF;
  const std::string image = scratch_file("hello world.fds", headered(2, game));
  const std::string fixed = scratch_directory("still-fixed");
  const std::string copy = fixed + SEP + "hello world.fds";
  const RunResult scanned = run_scan({"--fixed", fixed, image});
  const std::string excessive = "status 4: 16 excessive bytes";
  expect_result(
      scanned,
      image + ": " + excessive + "\n" + image + ": status 4: Invalid disk header\n" + image +
          ": note: a 16-byte header in front: -H lists the sides after it, and its copy without "
          "it still needs attention\n" +
          copy + ": status 6: Invalid file header $FF\n",
      "tolvane-scan: 1 of 1 images need attention: 1 with a header; 1 of 1 fixed copies still "
      "need attention\n",
      1);
  EXPECT_EQ(run_tool({copy}).status, 6);
}

// With -H, a headered image with the licence-screen trick says what its
// copy says: its lines are told once, and the copy is no failure of its own.
TEST(FixedCopies, ACopyThatSaysWhatItsImageSaysIsToldOnce) {
  const std::string image = scratch_file("trick.fds", headered(2, published_shape("licence.fds")));
  const std::string fixed = scratch_directory("trick-fixed");
  const RunResult scanned = run_scan({"-H", "--fixed", fixed, image});
  expect_result(scanned,
                image + ": status 6: Invalid file header $00\n" + image +
                    ": note: the side announces more files than it holds and is blank after "
                    "them: the licence-screen trick, not damage\n",
                "tolvane-scan: 1 of 1 images need attention: 1 with the licence-screen trick\n", 1);
  EXPECT_TRUE(fs::exists(fs::u8path(fixed + SEP + "trick.fds")));
}

// The copy is written from the bytes the image was measured to hold: one
// that ends before them changed meanwhile, which is no read failure.
TEST(FixedCopies, AnImageThatShrinksWhileCopiedChanged) {
  if (!faulty_streams_supported()) GTEST_SKIP() << "no stream of the test's own here";
  const Bytes image = headered(2, published_shape("cut.fds"));
  const auto size = static_cast<std::int64_t>(image.size()) - 16;
  struct Case {
    const char *label;
    Fault fault;
    int result;
    std::string said;
  };
  const Case cases[] = {
      {"sound", Fault::END, 0, ""},
      {"cut short", Fault::END, IMAGE_CHANGED, "the image changed during the copy"},
      {"a failed read", Fault::READ_ERROR, EIO, std::strerror(EIO)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const std::size_t at = c.result == 0 ? NO_FAULT : image.size() / 2;
    std::FILE *const in = open_faulty_stream(image, at, c.fault);
    std::FILE *const out = temporary_file();
    ASSERT_NE(in, nullptr);
    const int result = write_fixed_copy(in, 16, size, true, out);
    EXPECT_EQ(result, c.result);
    if (result != 0) {
      EXPECT_EQ(std::string(copy_failure(result)), c.said);
    } else {
      const std::string copy = file_contents(out);
      EXPECT_EQ(copy.size(), GAME_SIDES_BYTES);
      EXPECT_EQ(copy.substr(0, image.size() - 16), std::string(image.begin() + 16, image.end()));
    }
    std::fclose(in);
    std::fclose(out);
  }
}

}  // namespace
}  // namespace tolvane::testing
