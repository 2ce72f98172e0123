// tolvane-scan's headers and fixed copies: a header is all of its 16 bytes,
// a copy that still needs attention is told and counted and its image's note
// promises no cure, a copy that says what its image says is told once, and
// an image that changes while it is copied is said to have changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/new_files.h"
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
TEST(ScanFixed, AHeaderIsAllOfItsSixteenBytes) {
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
TEST(ScanFixed, ACopyThatStillFailsIsToldAndCounted) {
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
TEST(ScanFixed, ACopyThatSaysWhatItsImageSaysIsToldOnce) {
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
TEST(ScanFixed, AnImageThatShrinksWhileCopiedChanged) {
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
  Folder *folder = nullptr;
  ASSERT_EQ(open_folder(scratch_directory("copies").c_str(), &folder), 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const std::size_t at = c.result == 0 ? NO_FAULT : image.size() / 2;
    std::FILE *const in = open_faulty_stream(image, at, c.fault);
    ASSERT_NE(in, nullptr);
    NewFile out;
    ASSERT_EQ(create_new_file_in(folder, false, out), 0);
    const int result = write_fixed_copy(stream_reader(in), CopyPlan{16, size, true, true}, out);
    EXPECT_EQ(close_new_file(out), 0);
    EXPECT_EQ(result, c.result);
    if (result != 0) {
      EXPECT_EQ(std::string(copy_failure(result)), c.said);
    } else {
      ImageFile written;
      ASSERT_TRUE(open_image_in(folder, out.name, written));
      std::string copy(static_cast<std::size_t>(written.size), '\0');
      int error = 0;
      const ImageReader reader = reader_of(written);
      EXPECT_EQ(reader.read_at(reader.context, 0, copy.data(), copy.size(), &error), copy.size());
      close_image(written);
      EXPECT_EQ(copy.size(), GAME_SIDES_BYTES);
      EXPECT_EQ(copy.substr(0, image.size() - 16), std::string(image.begin() + 16, image.end()));
    }
    remove_in(folder, out.name);
    std::fclose(in);
  }
  close_folder(folder);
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
TEST(ScanFixed, HeaderedAndFixedImagesAreTolvanesCopies) {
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

}  // namespace
}  // namespace tolvane::testing
