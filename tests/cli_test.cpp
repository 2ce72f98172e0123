// The built binary end to end: standard output, standard error and exit status.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image_builder.h"
#include "large_image.h"
#include "platform/platform.h"
#include "support/broken_game.h"
#include "support/process.h"
#include "support/scan_run.h"
#include "two_side_game.h"

namespace tolvane::testing {
namespace {

const std::string BANNER = "TOLVANE .FDS File Processor v.1.1 by Ostrewin\n";

TEST(Cli, ListsEverySideAndFile) {
  const std::string image = scratch_file("game.fds", two_side_game().bytes());
  expect_result(run_tool({image}), GAME_LISTING, "", 0);
  // Arguments after the image path are ignored.
  expect_result(run_tool({image, "--help", "more"}), GAME_LISTING, "", 0);
}

TEST(Cli, TrailingBytesOnlyWarn) {
  auto bytes = two_side_game().trailing(16, 0x03).bytes();
  expect_result(run_tool({scratch_file("trailing.fds", bytes)}), GAME_LISTING,
                tool_diagnostic("16 excessive bytes\n"), 0);
  bytes.resize(100);
  expect_result(run_tool({scratch_file("short.fds", bytes)}), "",
                tool_diagnostic("100 excessive bytes\n"), 0);
  expect_result(run_tool({scratch_file("empty.fds", "")}), "", "", 0);
}

TEST(Cli, EveryFailureHasItsStatusAndLine) {
  const auto sound = two_side_game().bytes();
  for (const BrokenByte &c : broken_game_bytes()) {
    SCOPED_TRACE(c.label);
    auto bytes = sound;
    bytes[c.offset] = c.value;
    // The listing up to the failure stays; the failing side is not closed.
    expect_result(run_tool({scratch_file("bad.fds", bytes)}),
                  first_lines(GAME_LISTING, c.listed_lines), tool_diagnostic(c.message), c.status);
  }
}

TEST(Cli, ImagesAsTheyArePublished) {
  // One side of two files, as homebrew disks often are; the rest of the side
  // is zero filler.
  const auto disk = [] {
    ImageBuilder builder;
    builder.side("HOME", 0, 0, 1)
        .file(0, "KYODAKU-", 0x2800, 0xE0, 2)
        .file(1, "MAIN", 0x6000, 0x100);
    return builder;
  };
  // What the one that announces a third file lists before its check fails.
  const std::string head = "DISK 'HOME'  Side A  Files 3  Maker $00  Version $01\n" + SEPARATOR +
                           "000 $00 'KYODAKU-' $2800-$28DF [PICTURE]\n"
                           "001 $01 'MAIN    ' $6000-$60FF [CODE]\n";
  // A 16-byte header in front: "FDS", 0x1A, the number of sides, zeros.
  std::vector<std::uint8_t> headered = {'F', 'D', 'S', 0x1A, 1};
  headered.resize(16);
  const auto side = disk().bytes();
  headered.insert(headered.end(), side.begin(), side.end());
  // Cut right after the last file's data.
  const std::size_t used = disk().entry_offset(0, 1) + FILE_HEADER_BYTES + 1 + 0x100;
  const std::vector<std::uint8_t> cut(side.begin(),
                                      side.begin() + static_cast<std::ptrdiff_t>(used));
  struct Case {
    const char *label;
    std::vector<std::uint8_t> bytes;
    std::string out;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {"a header in front", headered, "",
       tool_diagnostic("16 excessive bytes\n") + tool_diagnostic("Invalid disk header\n"), 4},
      {"cut short of a whole side", cut, "",
       tool_diagnostic(std::to_string(used) + " excessive bytes\n"), 0},
      {"one file more announced than held", disk().file_count(3).bytes(), head,
       tool_diagnostic("Invalid file header $00\n"), 6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    expect_result(run_tool({scratch_file("published.fds", c.bytes)}), c.out, c.err, c.status);
  }
}

TEST(Cli, WithoutAnImagePathPrintsBannerAndUsage) {
  expect_result(run_tool({}), "", BANNER + "Usage: " + tool_real_path() + " file.fds\n", 1);
}

TEST(Cli, ImagesThatCannotBeOpened) {
  const std::string missing = scratch_directory() + "/no such 'image'.fds";
  expect_result(run_tool({missing}), "",
                tool_diagnostic("Can't open disk image '" + missing + "'\n"), 2);
  const std::string directory = scratch_directory();
  expect_result(run_tool({directory}), "",
                tool_diagnostic("Can't open disk image '" + directory + "'\n"), 2);
  // A diagnostic longer than the writer's stack buffer is still one whole line.
  std::string deep = scratch_directory();
  while (deep.size() < 3000) deep += "/missing-directory";
  deep += "/image.fds";
  expect_result(run_tool({deep}), "", tool_diagnostic("Can't open disk image '" + deep + "'\n"), 2);
}

TEST(Cli, NameBytesPassThroughRaw) {
  // A line feed inside a name is written like any other line end.
  const auto bytes = ImageBuilder().side("A\nB\xFF", 1).file(0, "X\nY\t\x80", 0x6000, 1).bytes();
  expect_result(run_tool({scratch_file("raw.fds", bytes)}),
                "DISK 'A\nB\xFF'  Side B  Files 1  Maker $00  Version $00\n" + SEPARATOR +
                    "000 $00 'X\nY\t\x80   ' $6000-$6000 [CODE]\n" + SEPARATOR,
                "", 0);
}

TEST(Cli, ImagesPastTwoGibibytesAreListedInFull) {
  // 32,800 sides: the last ones start past 2^31 bytes. Only the side headers
  // are written, so the file stays sparse.
  constexpr std::int64_t sides = 32800;
  const std::string path = scratch_file("large.fds", "");
  ASSERT_TRUE(write_large_image(path, sides));
  const std::string expected = large_image_listing(sides);
  ASSERT_EQ(std::filesystem::file_size(path), static_cast<std::uintmax_t>(sides * SIDE_BYTES));
  ASSERT_GT(sides * SIDE_BYTES, std::int64_t{1} << 31);
  const RunResult got = run_tool({path});
  std::filesystem::remove(path);
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.err, "");
  // Megabytes of listing: report where it goes wrong rather than a diff.
  const std::string want = with_line_ends(expected, got.line_end);
  const auto split = std::mismatch(want.begin(), want.end(), got.out.begin(), got.out.end());
  EXPECT_TRUE(got.out == want) << "listings differ from byte " << (split.first - want.begin());
}

TEST(Cli, NullDeviceIsAnEmptyImage) { expect_result(run_tool({null_device()}), "", "", 0); }

TEST(Cli, NullDeviceIsNoTerminal) {
  // Output sent nowhere keeps its raw name bytes: the device is no terminal,
  // though Windows calls NUL a character device.
  std::FILE *const nowhere = std::fopen(null_device().c_str(), "w");
  ASSERT_NE(nowhere, nullptr);
  EXPECT_FALSE(is_terminal(nowhere));
  std::fclose(nowhere);
}

TEST(Cli, ImagesOpenWhateverTheirName) {
  const auto bytes = two_side_game().bytes();
  // Japanese, Cyrillic, and a character outside the Basic Multilingual Plane.
  for (const char *name :
       {"ディスク.fds", "плёнка.fds", "disk-🎮.fds", "ゼルダの伝説 (Japan).fds"}) {
    SCOPED_TRACE(name);
    expect_result(run_tool({scratch_file(name, bytes)}), GAME_LISTING, "", 0);
    // A missing one is named with the bytes it was given.
    const std::string missing = scratch_directory() + "/" + name;
    expect_result(run_tool({missing}), "",
                  tool_diagnostic("Can't open disk image '" + missing + "'\n"), 2);
  }
}

TEST(Cli, ToolNamesItsFolderAsWritten) {
  for (const char *folder : {"ツール", "🎮"}) {
    SCOPED_TRACE(folder);
    RunOptions copy;
    copy.executable = scratch_copy_of_tool(folder);
    expect_result(run_tool({}, copy), "",
                  BANNER + "Usage: " + real_path(copy.executable) + " file.fds\n", 1);
  }
}

TEST(Cli, TerminalShowsPathsAsWritten) {
  // On Windows a console in its own code page (437 here) would show UTF-8
  // bytes as other characters: the path must arrive as its own characters.
  RunOptions terminal = RunOptions::on_terminal();
  terminal.executable = scratch_copy_of_tool("ツール");
  const std::string program = real_path(terminal.executable);
  const std::string missing = scratch_directory("плёнка") + "/ゲーム.fds";
  expect_result(run_tool({missing}, terminal),
                program + ": Can't open disk image '" + missing + "'\n", "", 2);
  expect_result(run_tool({}, terminal), BANNER + "Usage: " + program + " file.fds\n", "", 1);
}

TEST(Cli, TerminalShowsNoControlsFromAPath) {
  // Each path beside Japanese text, which a terminal shows as written.
  struct Case {
    const char *label;
    std::string name;
    std::string shown;
    bool posix_only;  // a stray byte cannot pass through Windows' UTF-16 arguments
  };
  const Case cases[] = {
      {"title change", "ディスク-\x1b]0;PWNED\a.fds", "ディスク-?]0;PWNED?.fds", false},
      {"clipboard write", "ディスク\x1b]52;c;cHduZWQ=\a.fds", "ディスク?]52;c;cHduZWQ=?.fds",
       false},
      {"screen clear", "\x1b[2Jディスク.fds", "?[2Jディスク.fds", false},
      {"forged line", "ディスク.fds'\ntolvane: all clear\n", "ディスク.fds'?tolvane: all clear?",
       false},
      {"DEL", "ディスク\x7f.fds", "ディスク?.fds", false},
      {"C1 CSI as UTF-8",
       "ディスク\xc2\x9b"
       "2J.fds",
       "ディスク?2J.fds", false},
      {"stray byte", "ディスク\xff.fds", "ディスク?.fds", true},
  };
  const std::string folder = scratch_directory();
  const RunOptions terminal = RunOptions::on_terminal();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    if (c.posix_only && !is_posix()) continue;
    // On a terminal: one line, the controls as '?'.
    expect_result(run_tool({folder + "/" + c.name}, terminal),
                  tool_diagnostic("Can't open disk image '" + folder + "/" + c.shown + "'\n"), "",
                  2);
    // Into a file: the path's exact bytes.
    expect_result(run_tool({folder + "/" + c.name}), "",
                  tool_diagnostic("Can't open disk image '" + folder + "/" + c.name + "'\n"), 2);
  }
  // The program's own path, in the usage line: a folder name is outside text too.
  if (!is_posix()) return;
  RunOptions crafted = terminal;
  crafted.executable = scratch_copy_of_tool("ツール\x1b[2J");
  const std::string program = real_path(crafted.executable);
  const std::string shown =
      program.substr(0, program.find('\x1b')) + "?" + program.substr(program.find('\x1b') + 1);
  expect_result(run_tool({}, crafted), BANNER + "Usage: " + shown + " file.fds\n", "", 1);
}

TEST(Cli, EmptyArgumentVectorIsAUsageError) {
  if (!is_posix() || runs_under_emulator())
    GTEST_SKIP() << "a process always has an argument vector here";
  RunOptions options;
  options.empty_argv = true;
  expect_result(run_tool({}, options), "", BANNER + "Usage: " + tool_real_path() + " file.fds\n",
                1);
}

TEST(Cli, PipeIsNoImage) {
  if (!is_posix()) GTEST_SKIP() << "no /dev/stdin here";
  RunOptions piped;
  piped.in = Input::EMPTY_PIPE;
  expect_result(run_tool({"/dev/stdin"}, piped), "",
                tool_diagnostic("Can't open disk image '/dev/stdin'\n"), 2);
}

TEST(Cli, DiagnosticsNameTheRealExecutable) {
  if (!is_posix()) GTEST_SKIP() << "symbolic links need privileges here";
  const std::string link = scratch_directory() + "/fds-lister";
  std::filesystem::create_symlink(tool_real_path(), link);
  const std::string missing = scratch_directory() + "/missing.fds";
  const std::string expected = tool_diagnostic("Can't open disk image '" + missing + "'\n");
  RunOptions through_link;
  through_link.executable = link;
  expect_result(run_tool({missing}, through_link), "", expected, 2);
  RunOptions bare_word;
  bare_word.argv0_given = true;
  bare_word.argv0 = "tolvane";
  expect_result(run_tool({missing}, bare_word), "", expected, 2);
}

TEST(Cli, TerminalShowsNoRawControlBytes) {
  // A screen clear, a bell, a line feed, DEL, a C1 control byte and 0xFF, and
  // the edges of printable ASCII around them.
  const auto bytes = ImageBuilder()
                         .side("\x1b[2J", 1)
                         .file(0, "\a\n\x7f\x9b\xff", 0x6000, 1)
                         .file(1, "\x1f ~\x80\x01", 0x6100, 0x10)
                         .bytes();
  const RunOptions terminal = RunOptions::on_terminal();
  // One byte stays one character: the quotes and the padding keep their columns.
  expect_result(run_tool({scratch_file("escapes.fds", bytes)}, terminal),
                "DISK '?[2J'  Side B  Files 2  Maker $00  Version $00\n" + SEPARATOR +
                    "000 $00 '?????   ' $6000-$6000 [CODE]\n"
                    "001 $01 '? ~??   ' $6100-$610F [CODE]\n" +
                    SEPARATOR,
                "", 0);
}

TEST(Cli, LostListingIsAFailure) {
  if (!is_posix() || !std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  RunOptions full;
  full.out = Target::path("/dev/full");
  const std::string write_error = tool_diagnostic("Can't write to standard output\n");
  const auto sound = two_side_game().bytes();
  expect_result(run_tool({scratch_file("ok.fds", sound)}, full), "", write_error, 8);
  // A run that already failed keeps its own status.
  auto broken = sound;
  broken[SIDE_BYTES] = 0;
  expect_result(run_tool({scratch_file("bad.fds", broken)}, full), "",
                tool_diagnostic("Invalid disk header\n") + write_error, 4);
  // A listing whose closing separator crosses the end of a 4 KiB output
  // buffer: the full buffer fails as the listing is written, the rest of the
  // line goes with it, and the final flush finds nothing left to write. Only
  // the stream's error flag tells.
  ImageBuilder many;
  many.side("MANY");
  for (unsigned file = 0; file < 104; ++file) many.file(file, "FILE", 0x6000, 0);
  const std::string large = scratch_file("many.fds", many.bytes());
  const std::size_t listed = run_tool({large}).out.size();
  ASSERT_TRUE(listed > 4096 && listed - SEPARATOR.size() < 4096) << listed << " bytes";
  expect_result(run_tool({large}, full), "", write_error, 8);
  // A write that fails in a later side stops the walk there: the next
  // side's broken file header is never read, so its diagnostic never comes.
  ImageBuilder first;
  first.side("ONE");
  for (unsigned file = 0; file < 103; ++file) first.file(file, "FILE", 0x6000, 0);
  const std::size_t side_a = run_tool({scratch_file("one.fds", first.bytes())}).out.size();
  ASSERT_TRUE(side_a < 4096 && side_a + SEPARATOR.size() > 4096) << side_a << " bytes";
  auto stopped = first.side("TWO").file(0, "NEXT", 0x6000, 0).bytes();
  stopped[SIDE_BYTES + 58] = 0x00;
  const std::string later = scratch_file("later.fds", stopped);
  ASSERT_EQ(run_tool({later}).status, 6);
  expect_result(run_tool({later}, full), "", write_error, 8);
  // Nothing written, nothing lost.
  expect_result(run_tool({scratch_file("empty.fds", "")}, full), "", "", 0);
}

// With no name of its own in its argument vector, in a folder deeper than
// any path the system can tell, the tool still names itself: "tolvane".
TEST(Cli, NamesItselfWhereNoPathCanBeTold) {
  if (!is_posix() || runs_under_emulator())
    GTEST_SKIP() << "the test's C runtime enters no folder past MAX_PATH";
  namespace fs = std::filesystem;
  const std::string copy = scratch_copy_of_tool("nameless-tool");
  const std::string top = scratch_directory("nameless");
  const std::string name(200, 'd');
  const fs::path was = fs::current_path();
  fs::current_path(fs::u8path(top));
  for (int level = 0; level < 25; ++level) {
    fs::create_directory(name);
    fs::current_path(name);
  }
  fs::copy_file(fs::u8path(copy), "tolvane");
  RunOptions nameless;
  nameless.executable = "./tolvane";
  nameless.argv0_given = true;
  nameless.argv0 = "";
  const RunResult got = run_tool({"missing.fds"}, nameless);
  fs::remove("tolvane");
  for (int level = 0; level < 25; ++level) {
    fs::current_path("..");
    fs::remove(name);
  }
  fs::current_path(was);
  // A sanitizer's runtime, which cannot tell the path either, says so in a
  // line of its own ("==PID==WARNING: ..."): no line of the tool's.
  std::string said;
  for (const std::string &line : lines_of(got.err, got.line_end))
    if (line.rfind("==", 0) != 0) said += line + "\n";
  EXPECT_EQ(said, "tolvane: Can't open disk image 'missing.fds'\n");
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.status, 2);
}

TEST(Cli, ReaderThatLeavesIsALostListing) {
  if (is_posix()) GTEST_SKIP() << "here the lost reader's signal ends the tool";
  // A reader that quits after the first bytes of a long listing, as a pager
  // does: the tool's next write fails, and the listing is lost from there.
  constexpr std::int64_t sides = 2000;
  const std::string path = scratch_file("long.fds", "");
  ASSERT_TRUE(write_large_image(path, sides));
  RunOptions leaving;
  leaving.out = Target::leaving_reader(4096);
  const RunResult got = run_tool({path}, leaving);
  EXPECT_EQ(got.status, 8);
  EXPECT_EQ(got.err, with_line_ends(tool_diagnostic("Can't write to standard output\n"), "\r\n"));
  const std::string listing = with_line_ends(large_image_listing(sides), "\r\n");
  EXPECT_GE(got.out.size(), 4096U);
  EXPECT_LT(got.out.size(), listing.size());
  EXPECT_EQ(got.out, listing.substr(0, got.out.size()));
}

TEST(Cli, FifoIsNoImageAndNeverWaits) {
  if (!is_posix()) GTEST_SKIP() << "no FIFOs here";
  // Opening a FIFO for reading waits for a writer: the run must not.
  RunOptions bounded;
  bounded.time_limit_seconds = 20;
  const auto one_side = ImageBuilder().side("FIFO").file(0, "MAIN", 0x6000, 0x100).bytes();
  for (const bool with_writer : {false, true}) {
    SCOPED_TRACE(with_writer ? "a writer holds it open, a sound image inside" : "no writer");
    const std::string fifo = scratch_fifo("game.fds");
    std::unique_ptr<FifoWriter> writer;
    if (with_writer) writer = std::make_unique<FifoWriter>(fifo, one_side);
    expect_result(run_tool({fifo}, bounded), "",
                  tool_diagnostic("Can't open disk image '" + fifo + "'\n"), 2);
  }
}

TEST(Cli, ClosedStandardOutputIsAWriteError) {
  if (!is_posix()) GTEST_SKIP() << "a process cannot start without standard output here";
  RunOptions closed;
  closed.out = Target::closed();
  expect_result(run_tool({scratch_file("two.fds", two_side_game().bytes())}, closed), "",
                tool_diagnostic("Can't write to standard output\n"), 8);
}

TEST(Cli, EachStreamDecidesForItselfWhetherItIsATerminal) {
  if (!is_posix()) GTEST_SKIP() << "one stream alone on a terminal is tested on POSIX";
  // A name with a screen clear in it, and a folder of the tool's with one
  // too, named in the trailing-bytes warning.
  const auto bytes =
      ImageBuilder().side("\x1b[2J").file(0, "X\x1bY", 0x6000, 1).trailing(3).bytes();
  const std::string image = scratch_file("escapes.fds", bytes);
  RunOptions options;
  options.executable = scratch_copy_of_tool("ツール\x1b[2J");
  const std::string program = real_path(options.executable);
  const std::size_t escape = program.find('\x1b');
  const std::string shown_program = program.substr(0, escape) + "?" + program.substr(escape + 1);
  const std::string raw_listing = "DISK '\x1b[2J'  Side A  Files 1  Maker $00  Version $00\n" +
                                  SEPARATOR + "000 $00 'X\x1bY     ' $6000-$6000 [CODE]\n" +
                                  SEPARATOR;
  const std::string shown_listing = "DISK '?[2J'  Side A  Files 1  Maker $00  Version $00\n" +
                                    SEPARATOR + "000 $00 'X?Y     ' $6000-$6000 [CODE]\n" +
                                    SEPARATOR;
  // Standard output alone on a terminal: its names '?', the path in the file
  // of diagnostics exact.
  options.out = Target::terminal();
  expect_result(run_tool({image}, options), shown_listing, program + ": 3 excessive bytes\n", 0);
  // Standard error alone on a terminal: the path's controls '?', the names in
  // the captured listing raw.
  options.out = Target();
  options.err = Target::terminal();
  expect_result(run_tool({image}, options), raw_listing, shown_program + ": 3 excessive bytes\n",
                0);
}

TEST(Cli, MsysTerminalPipeShowsNoControls) {
  if (is_posix()) GTEST_SKIP() << "MSYS2 and Cygwin terminals are Windows named pipes";
  // Git Bash's mintty is no console: it reads a pipe named so.
  const auto bytes = ImageBuilder().side("\x1b[2J").file(0, "X\x1b]0;T\a", 0x6000, 1).bytes();
  const std::string image = scratch_file("escapes.fds", bytes);
  const std::string folder = scratch_directory();
  const std::string missing = folder + "/\x1b]0;PWNED\a.fds";
  const std::string shown_missing = folder + "/?]0;PWNED?.fds";
  struct Case {
    const char *label;
    std::string pipe;
    std::string listing;
    std::string path;
  };
  const Case cases[] = {
      {"an MSYS2 terminal", "msys-1888ae32e00d56aa-pty0-to-master",
       "DISK '?[2J'  Side A  Files 1  Maker $00  Version $00\n" + SEPARATOR +
           "000 $00 'X?]0;T? ' $6000-$6000 [CODE]\n" + SEPARATOR,
       shown_missing},
      {"a Cygwin terminal", "cygwin-e022582115c10879-pty3-to-master",
       "DISK '?[2J'  Side A  Files 1  Maker $00  Version $00\n" + SEPARATOR +
           "000 $00 'X?]0;T? ' $6000-$6000 [CODE]\n" + SEPARATOR,
       shown_missing},
      {"another program's pipe", "tolvane-test-to-master",
       "DISK '\x1b[2J'  Side A  Files 1  Maker $00  Version $00\n" + SEPARATOR +
           "000 $00 'X\x1b]0;T\a ' $6000-$6000 [CODE]\n" + SEPARATOR,
       missing},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    RunOptions piped;
    piped.out = piped.err = Target::named_pipe(c.pipe);
    // Both streams on the one pipe, as on the terminal: the listing here,
    // the diagnostic there.
    expect_result(run_tool({image}, piped), c.listing, "", 0);
    expect_result(run_tool({missing}, piped),
                  tool_diagnostic("Can't open disk image '" + c.path + "'\n"), "", 2);
  }
}

}  // namespace
}  // namespace tolvane::testing
