// The walk through the library: disk lines, file lines, block checks and statuses.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/listing_oracle.h"
#include "image_builder.h"
#include "support/broken_game.h"
#include "support/in_process.h"
#include "two_side_game.h"

namespace tolvane::testing {
namespace {

// The data size that makes one file fill its side to the last byte.
constexpr unsigned FILL_SIDE = SIDE_BYTES - SIDE_HEADER_BYTES - ENTRY_HEAD_BYTES;

TEST(Listing, WritesDiskLineFilesAndSeparators) {
  const auto image = ImageBuilder()
                         .side("ABC ", 1, 0xA4, 1)
                         .file(0, "MAIN", 0x0200, 0x0100)
                         .file(1, "CHR", 0x0000, 0x2000, 1)
                         .file_id(0x10)
                         .bytes();
  expect_result(list_bytes(image),
                "DISK 'ABC '  Side B  Files 2  Maker $A4  Version $01\n" + SEPARATOR +
                    "000 $00 'MAIN    ' $0200-$02FF [CODE]\n"
                    "001 $10 'CHR     ' $0000-$1FFF [TILES]\n" +
                    SEPARATOR,
                "", 0);
}

TEST(Listing, DiskLineFields) {
  struct Case {
    const char *label;
    std::string name;
    unsigned side, maker, version;
    const char *line;
  };
  const Case cases[] = {
      {"zero ends the name", std::string("AB\0C", 4), 0, 0, 0,
       "DISK 'AB  '  Side A  Files 0  Maker $00  Version $00\n"},
      {"empty name", "", 2, 0x0F, 0xFF, "DISK '    '  Side A  Files 0  Maker $0F  Version $FF\n"},
      {"raw bytes", "\xFF\n\t ", 3, 0x01, 0x10,
       "DISK '\xFF\n\t '  Side B  Files 0  Maker $01  Version $10\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const auto image = ImageBuilder().side(c.name, c.side, c.maker, c.version).bytes();
    // No files: the disk line, its separator, and at once the closing one.
    expect_result(list_bytes(image), c.line + SEPARATOR + SEPARATOR, "", 0);
  }
}

TEST(Listing, PrintableNamesShowEveryOtherByteAsAQuestionMark) {
  // The edges of printable ASCII, and the controls a terminal would obey.
  const auto image = ImageBuilder()
                         .side("\x1b]0;", 1)
                         .file(0, "\x1f ~\x7f\x80\xff\n\t", 0x6000, 1)
                         .file(1, std::string("OK\0\x1b", 4), 0x6100, 1)
                         .bytes();
  const std::string names = "DISK '?]0;'  Side B  Files 2  Maker $00  Version $00\n" + SEPARATOR +
                            "000 $00 '? ~????\?' $6000-$6000 [CODE]\n"
                            "001 $01 'OK      ' $6100-$6100 [CODE]\n" +
                            SEPARATOR;
  expect_result(list_bytes(image, NAMES_PRINTABLE), names, "", 0);
}

TEST(Listing, BrokenBlocksEndTheRunAfterTheLinesBeforeThem) {
  const auto sound = two_side_game().bytes();
  for (const BrokenByte &c : broken_game_bytes()) {
    SCOPED_TRACE(c.label);
    auto bytes = sound;
    bytes[c.offset] = c.value;
    // A failing side leaves nothing of its own header; a failing entry leaves
    // the lines before it, and the side is not closed.
    expect_result(list_bytes(bytes), first_lines(GAME_LISTING, c.listed_lines),
                  diagnostic(c.message), c.status);
  }
}

TEST(Listing, SignatureIsCheckedBeforeTheFileAmountBlock) {
  auto both = ImageBuilder().side().count_code(0x00).bytes();
  both[1] = 0;
  expect_result(list_bytes(both), "", diagnostic("Invalid disk header\n"), 4);
}

TEST(Listing, ShortHeaderReadIsReported) {
  // An image that is shorter than it measured (it shrank, or a read failed).
  const auto image = ImageBuilder().side().bytes();
  TempStream stream(std::vector<std::uint8_t>(image.begin(), image.begin() + 57));
  expect_result(list_stream(stream.get(), SIDE_BYTES), "", diagnostic("Can't read disk header\n"),
                3);
}

TEST(Listing, FileLineFields) {
  struct Case {
    const char *label;
    unsigned number, id;
    std::string name;
    unsigned load, size, kind;
    const char *line;
  };
  const Case cases[] = {
      {"worked example", 0, 0, "MAIN", 0x0200, 0x0100, 0,
       "000 $00 'MAIN    ' $0200-$02FF [CODE]\n"},
      {"empty file", 1, 1, "A", 0x6000, 0, 0, "001 $01 'A       ' $6000-$5FFF [CODE]\n"},
      {"empty file at zero", 2, 2, "B", 0, 0, 1, "002 $02 'B       ' $0000-$FFFFFFFF [TILES]\n"},
      {"past the top", 3, 3, "C", 0xFFFF, 2, 2, "003 $03 'C       ' $FFFF-$10000 [PICTURE]\n"},
      {"first unnamed kind", 7, 0xAB, "D", 0x2000, 1, 3, "007 $AB 'D       ' $2000-$2000 [$03?]\n"},
      {"last kind", 200, 0xFF, "E", 0xC000, 0x4000, 0xFF,
       "200 $FF 'E       ' $C000-$FFFF [$FF?]\n"},
      {"eight full bytes", 255, 0, "ABCDEFGH", 0x10, 0x10, 0,
       "255 $00 'ABCDEFGH' $0010-$001F [CODE]\n"},
      {"first byte zero", 9, 9, std::string("\0XYZ", 4), 0x100, 1, 0,
       "009 $09 '        ' $0100-$0100 [CODE]\n"},
      {"zero in the middle", 10, 0x0A, std::string("KY\0DA", 5), 0x100, 1, 0,
       "010 $0A 'KY      ' $0100-$0100 [CODE]\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const auto image = ImageBuilder()
                           .side("LIST")
                           .file(c.number, c.name, c.load, c.size, c.kind)
                           .file_id(c.id)
                           .bytes();
    expect_result(
        list_bytes(image),
        "DISK 'LIST'  Side A  Files 1  Maker $00  Version $00\n" + SEPARATOR + c.line + SEPARATOR,
        "", 0);
  }
}

TEST(Listing, DataCodeAtEndOfImagePrintsAsMinusOne) {
  // The side is full; its second entry's header is the image's last 16 bytes.
  auto image = ImageBuilder().side("END").file(0, "FULL", 0, FILL_SIDE).file_count(2).bytes();
  FileDescription last;
  last.name = "LAST";
  const auto entry = ImageBuilder::entry_bytes(last);
  image.insert(image.end(), entry.begin(), entry.begin() + FILE_HEADER_BYTES);
  expect_result(list_bytes(image),
                "DISK 'END '  Side A  Files 2  Maker $00  Version $00\n" + SEPARATOR +
                    "000 $00 'FULL    ' $0000-$FF90 [CODE]\n",
                diagnostic("16 excessive bytes\n") + diagnostic("Invalid file header $FFFFFFFF\n"),
                7);
}

TEST(Listing, ShortHeaderReadEndsTheLastSideQuietly) {
  struct Case {
    const char *label;
    std::size_t trailing;
    std::string warning;
  };
  const Case cases[] = {{"at the image's end", 0, ""},
                        {"inside trailing bytes", 15, diagnostic("15 excessive bytes\n")}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const auto image = ImageBuilder()
                           .side("HOME")
                           .file(0, "FULL", 0, FILL_SIDE)
                           .file_count(6)
                           .trailing(c.trailing, 0x03)
                           .bytes();
    expect_result(list_bytes(image),
                  "DISK 'HOME'  Side A  Files 6  Maker $00  Version $00\n" + SEPARATOR +
                      "000 $00 'FULL    ' $0000-$FF90 [CODE]\n" + SEPARATOR,
                  c.warning, 0);
  }
}

TEST(Listing, SeekPastTheEndEndsTheWalkQuietly) {
  // The first file announces more data than the image holds: the seek lands
  // past the end and the next header read comes up short.
  ImageBuilder builder;
  builder.side("SEEK").file(0, "BIG", 0, 0x100).file_count(2);
  auto image = builder.bytes();
  const std::size_t data_size_at = builder.entry_offset(0, 0) + DATA_SIZE_AT;
  image[data_size_at] = 0xFF;
  image[data_size_at + 1] = 0xFF;
  expect_result(list_bytes(image),
                "DISK 'SEEK'  Side A  Files 2  Maker $00  Version $00\n" + SEPARATOR +
                    "000 $00 'BIG     ' $0000-$FFFE [CODE]\n" + SEPARATOR,
                "", 0);
}

TEST(Listing, EntriesRunOnIntoTheNextSide) {
  const auto image =
      ImageBuilder().side("ONE").file(0, "FULL", 0, FILL_SIDE).file_count(2).side("TWO").bytes();
  // The next header read starts at the next side's first byte, 0x01.
  expect_result(list_bytes(image),
                "DISK 'ONE '  Side A  Files 2  Maker $00  Version $00\n" + SEPARATOR +
                    "000 $00 'FULL    ' $0000-$FF90 [CODE]\n",
                diagnostic("Invalid file header $01\n"), 6);
}

TEST(Listing, NoEntryBeyondTheCountIsRead) {
  const auto image = ImageBuilder()
                         .side("CNT")
                         .file(0, "ONE", 0x6000, 0x100)
                         .file(1, "BAD", 0, 0)
                         .header_code(0x00)
                         .file_count(1)
                         .bytes();
  expect_result(list_bytes(image),
                "DISK 'CNT '  Side A  Files 1  Maker $00  Version $00\n" + SEPARATOR +
                    "000 $00 'ONE     ' $6000-$60FF [CODE]\n" + SEPARATOR,
                "", 0);
}

TEST(Listing, SizesWithoutAWholeSideOnlyWarn) {
  struct Case {
    std::size_t size;
    std::string err;
  };
  const Case cases[] = {{0, ""},
                        {1, diagnostic("1 excessive bytes\n")},
                        {65499, diagnostic("65499 excessive bytes\n")}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    // Even a sound signature is not compared when there is no whole side.
    auto image = ImageBuilder().side().bytes();
    image.resize(c.size);
    expect_result(list_bytes(image), "", c.err, 0);
  }
}

TEST(Listing, ListsEverySideFromItsOwnOffsetAfterTheWarning) {
  const auto image = ImageBuilder()
                         .side("TWO ", 0, 0x01, 0)
                         .file(0, "KYODAKU-", 0x2800, 0xE0, 2)
                         .side("TWO ", 1, 0x01, 0)
                         .file(5, "BOOT", 0x6000, 0x20)
                         .trailing(16, 0xEE)
                         .bytes();
  expect_result(list_bytes(image),
                "DISK 'TWO '  Side A  Files 1  Maker $01  Version $00\n" + SEPARATOR +
                    "000 $00 'KYODAKU-' $2800-$28DF [PICTURE]\n" + SEPARATOR +
                    "DISK 'TWO '  Side B  Files 1  Maker $01  Version $00\n" + SEPARATOR +
                    "005 $05 'BOOT    ' $6000-$601F [CODE]\n" + SEPARATOR,
                diagnostic("16 excessive bytes\n"), 0);
}

TEST(Listing, FailingSideKeepsEarlierSidesAndStopsTheRun) {
  auto image = ImageBuilder().side("OK").file(0, "A", 0, 1).side("BAD").side("NOT").bytes();
  image[SIDE_BYTES] = 0x00;                   // side 1 fails its signature
  image[std::size_t{2} * SIDE_BYTES] = 0x00;  // side 2 would too, but is never reached
  expect_result(list_bytes(image),
                "DISK 'OK  '  Side A  Files 1  Maker $00  Version $00\n" + SEPARATOR +
                    "000 $00 'A       ' $0000-$0000 [CODE]\n" + SEPARATOR,
                diagnostic("Invalid disk header\n"), 4);
}

// A walk of `image` whose medium fails at `fault_at` must end as the oracle
// says, whatever the C library's buffer: with exactly the sound listing if it
// never needed that byte, else with a whole-line part of it and the read
// error, named by EIO's text. errno holds ENOTTY first, as isatty leaves it
// when the listing goes to a file: a failure that gives no reason of its own
// must not be reported with that one.
void expect_failed_read(Capture &capture, const std::vector<std::uint8_t> &image,
                        const RunResult &sound, std::size_t fault_at, Fault fault) {
  errno = ENOTTY;
  const RunResult failed = capture.list_faulty(image, fault_at, fault);
  EXPECT_EQ(check_failed_read({sound.status, sound.out, sound.err},
                              {failed.status, failed.out, failed.err},
                              static_cast<std::int64_t>(image.size()), read_error_diagnostic(),
                              current_program_name()),
            "");
}

TEST(Listing, ReadErrorIsNeverTheEnd) {
  if (!faulty_streams_supported()) GTEST_SKIP() << "this C library makes no stream of our own";
  // Side A: 255 empty files, 17 bytes an entry, so entries straddle the
  // blocks a C library reads. Side B: two files with data.
  ImageBuilder builder;
  builder.side("MANY");
  for (unsigned file = 0; file < 255; ++file) builder.file(file, "EMPTY", 0x6000, 0);
  builder.side("TWO ", 1).file(0, "MAIN", 0x6000, 0x100).file(1, "CHR", 0, 0x2000, 1);
  const std::vector<std::uint8_t> image = builder.bytes();
  const RunResult sound = list_bytes(image);
  ASSERT_EQ(sound.status, 0);
  const auto lines = [&sound](std::size_t count) { return first_lines(sound.out, count); };
  const std::string short_header = diagnostic("Can't read disk header\n");
  struct Case {
    const char *label;
    std::size_t at;
    std::size_t listed;  // lines listed before the byte is needed
    // Where the image simply ends there instead:
    std::string more_out;
    std::string end_err;
    int end_status;
  };
  const Case cases[] = {
      {"inside the first side header", 30, 0, "", short_header, 3},
      {"inside entry 237", builder.entry_offset(0, 237) + 9, 2 + 237, SEPARATOR, short_header, 3},
      {"the data block's code byte", builder.entry_offset(1, 1) + FILE_HEADER_BYTES,
       2 + 255 + 1 + 3, "", diagnostic("Invalid file header $FFFFFFFF\n"), 7},
      {"the second side's header", SIDE_BYTES, 2 + 255 + 1, "", short_header, 3},
  };
  Capture capture;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // Every byte here is one the walk reads: a read that fails there fails the run.
    for (const Fault fault : {Fault::READ_ERROR, Fault::SILENT_READ_ERROR}) {
      expect_failed_read(capture, image, sound, c.at, fault);
      EXPECT_EQ(capture.list_faulty(image, c.at, fault).status, 9);
    }
    expect_result(capture.list_faulty(image, c.at, Fault::END), lines(c.listed) + c.more_out,
                  c.end_err, c.end_status);
  }
}

TEST(Listing, LastSideRunsOnIntoTheTrailingBytes) {
  // The side's one file fills it to its last byte; the second entry it
  // announces lies in the bytes after it, which are no side of their own.
  FileDescription extra;
  extra.number = 1;
  extra.id = 1;
  extra.name = "EXTRA";
  extra.load_address = 0x6000;
  extra.data_size = 4;
  const std::string head = "DISK 'RUN '  Side A  Files 2  Maker $00  Version $00\n" + SEPARATOR +
                           "000 $00 'FULL    ' $0000-$FF90 [CODE]\n";
  struct Case {
    const char *label;
    std::uint8_t header_code;
    std::string out;
    std::string err;
    int status;
  };
  const std::size_t trailing = ImageBuilder::entry_bytes(extra).size();
  const std::string warning = diagnostic(std::to_string(trailing) + " excessive bytes\n");
  const Case cases[] = {
      {"a sound entry", FILE_HEADER_CODE,
       head + "001 $01 'EXTRA   ' $6000-$6003 [CODE]\n" + SEPARATOR, warning, 0},
      {"a wrong header code", 0x05, head, warning + diagnostic("Invalid file header $05\n"), 6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    auto image = ImageBuilder().side("RUN ").file(0, "FULL", 0, FILL_SIDE).file_count(2).bytes();
    extra.header_code = c.header_code;
    const auto entry = ImageBuilder::entry_bytes(extra);
    image.insert(image.end(), entry.begin(), entry.end());
    expect_result(list_bytes(image), c.out, c.err, c.status);
  }
}

TEST(Listing, FailedSeekIsAReadError) {
  if (!faulty_streams_supported()) GTEST_SKIP() << "this C library makes no stream of our own";
  ImageBuilder builder;
  builder.side("SEEK").file(0, "CHR", 0, 0x2000, 1).file(1, "MAIN", 0x6000, 1);
  builder.side("SEEK", 1).file(2, "LAST", 0x6000, 1);
  const std::vector<std::uint8_t> image = builder.bytes();
  const RunResult sound = list_bytes(image);
  ASSERT_EQ(sound.status, 0);
  // Each seek goes past the byte after the last one read before it, so a
  // seek of the medium from that byte on fails it, wherever the C library
  // moves the medium to (it may seek to the start of a buffer's block, or
  // find the target already in its buffer and seek nothing).
  struct Case {
    const char *label;
    std::size_t fault_at;
  };
  const Case cases[] = {
      {"over a file's data", builder.entry_offset(0, 0) + ENTRY_HEAD_BYTES + 1},
      {"to the second side", builder.entry_offset(0, 1) + ENTRY_HEAD_BYTES + 1},
  };
  Capture capture;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    for (const Fault fault : {Fault::SEEK_ERROR, Fault::SILENT_SEEK_ERROR})
      expect_failed_read(capture, image, sound, c.fault_at, fault);
  }
}

TEST(Listing, LostReaderStopsTheWalk) {
  if (!faulty_streams_supported()) GTEST_SKIP() << "this C library makes no stream of our own";
  // 100 sides of 40 files: nearly 2 KiB of listing a side, so the 4 KiB
  // output buffer is handed over within the first few sides.
  ImageBuilder builder;
  for (unsigned side = 0; side < 100; ++side) {
    builder.side("LOST");
    for (unsigned file = 0; file < 40; ++file) builder.file(file, "EMPTY", 0x6000, 0);
  }
  const std::vector<std::uint8_t> image = builder.bytes();
  const auto walk = [&image](std::size_t good_writes, std::size_t &reads) {
    std::FILE *const stream = open_faulty_stream(image, NO_FAULT, Fault::END, &reads);
    std::FILE *const out = open_vanishing_output(good_writes);
    const ExitStatus status = list_image(Walk{stream_reader(stream), IMAGE_PATH, out, NAMES_RAW},
                                         static_cast<std::int64_t>(image.size()));
    std::fclose(out);
    std::fclose(stream);
    return status;
  };
  std::size_t whole_reads = 0;
  ASSERT_EQ(walk(NO_FAULT, whole_reads), EXIT_OK);
  // The reader takes the first buffer, then goes: the walk ends at the line
  // that could not be handed over.
  std::size_t lost_reads = 0;
  EXPECT_EQ(walk(1, lost_reads), EXIT_WRITE_ERROR);
  EXPECT_GT(lost_reads, 0u);
  EXPECT_LT(lost_reads * 10, whole_reads) << lost_reads << " of " << whole_reads << " reads";
}

TEST(Listing, NoLineFollowsALostOne) {
  if (!faulty_streams_supported()) GTEST_SKIP() << "this C library makes no stream of our own";
  // One side of 255 files: about 10 KiB of listing, three 4 KiB writes. The
  // first fails once, as a medium may; the ones after it would be taken, and
  // a walk that wrote on would leave a listing with a gap in it.
  ImageBuilder builder;
  builder.side("GAP");
  for (unsigned file = 0; file < 255; ++file) builder.file(file, "EMPTY", 0x6000, 0);
  const std::vector<std::uint8_t> image = builder.bytes();
  std::FILE *const stream = open_faulty_stream(image, NO_FAULT, Fault::END);
  std::size_t taken_after = 0;
  std::FILE *const out = open_flaky_output(0, &taken_after);
  EXPECT_EQ(list_image(Walk{stream_reader(stream), IMAGE_PATH, out, NAMES_RAW},
                       static_cast<std::int64_t>(image.size())),
            EXIT_WRITE_ERROR);
  EXPECT_EQ(taken_after, 0u) << "bytes written after the lost ones";
  std::fclose(out);
  std::fclose(stream);
}

}  // namespace
}  // namespace tolvane::testing
