// tolvane-scan's lines: one line is always one line of one image, or of one
// trouble, whatever bytes a name or an image's own texts hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "large_image.h"
#include "platform/platform.h"
#include "published_shapes.h"
#include "scan/lines.h"
#include "support/process.h"
#include "support/scan_run.h"
#include "two_side_game.h"

namespace fs = std::filesystem;

namespace tolvane::testing {
namespace {

// The escape, as a table: a line feed, a carriage return or a backslash in
// the path or in the body makes the line begin with a backslash and holds
// each as its escape; a line of none is written as it is.
TEST(ScanLines, AreEscapedAsSha256sumEscapesThem) {
  struct Case {
    const char *label;
    std::string path, body, line;
  };
  const bool backslash_is_text = PATH_SEPARATOR != '\\';
  const std::string slash = backslash_is_text ? "\\\\" : "\\";
  const std::string marked = backslash_is_text ? "\\" : "";
  const Case cases[] = {
      {"none", "a/x.fds", "OK", "a/x.fds: OK"},
      {"a line feed in the path", "a\nb.fds", "OK", "\\a\\nb.fds: OK"},
      {"a carriage return in the path", "a\rb.fds", "OK", "\\a\\rb.fds: OK"},
      {"a backslash in the path", "a\\b.fds", "OK", marked + "a" + slash + "b.fds: OK"},
      {"a line feed in the body", "x.fds", "note: 'X: OK\nY'", "\\x.fds: note: 'X: OK\\nY'"},
      {"a line feed in the body, a backslash in the path", "a\\x.fds", "note: 'X\nY'",
       "\\a\\\\x.fds: note: 'X\\nY'"},
      {"a carriage return in the body", "x.fds", "note: 'X\rY'", "\\x.fds: note: 'X\\rY'"},
      {"a backslash in the body", "x.fds", "note: 'X\\Y'",
       marked + "x.fds: note: 'X" + slash + "Y'"},
  };
  Text line;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    make_line(line, c.path.c_str(), c.body.data(), c.body.size());
    EXPECT_EQ(std::string(line.data, line.length), c.line);
  }
  release(line);
}

// Names that would forge a line of their own, in an image line (a carriage
// return, which splits lines for many readers) and in a line of trouble (a
// line feed, the closing count forged twice over): each stays one line.
TEST(ScanLines, NoNameForgesALine) {
  if (!is_posix()) GTEST_SKIP() << "Windows names hold no line feed or carriage return";
  const std::string games = scratch_directory("forging");
  const std::string evil = "evil\rvictim.fds: status 4: Invalid disk header\r.fds";
  write_file(games + "/" + evil, published_shape("whole.fds"));
  const std::string forged = "x\ntolvane-scan: 0 of 2 images need attention\n.fds";
  write_file(games + "/" + forged, published_shape("whole.fds"));
  fs::create_directory(fs::u8path(games + "/" + forged + ".txt"));
  const std::string listings = scratch_directory("forging-listings");
  const RunResult scanned = run_scan({"-v", "-o", listings, games});
  const std::string escaped_forged =
      games + "/x\\ntolvane-scan: 0 of 2 images need attention\\n.fds";
  expect_result(scanned,
                "\\" + games + "/evil\\rvictim.fds: status 4: Invalid disk header\\r.fds: OK\n\\" +
                    escaped_forged + ": OK\n",
                "\\tolvane-scan: '" + escaped_forged + "' and the folder '" + escaped_forged +
                    ".txt' would share a listing\n",
                2);
}

TEST(ScanLines, TerminalShowsNoControlsFromAName) {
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

// How many images the slow folder holds for a scan of more than a second on
// the fastest machine CI runs on (30 took 0.7 s on 15 cores). Where both
// streams go to one terminal, which the test reads once the scan has ended,
// the lines must fit what the terminal holds: 30 images that need attention
// there, and 90 sound ones, which say nothing, to make the scan as long.
constexpr int SLOW_IMAGES = 90;
constexpr int TERMINAL_IMAGES = 30;

// A folder whose scan runs long: `images` links to one image of 32,800 sides
// with 15 bytes appended, so that each needs attention ("NN.fds"), and
// `sound` links to one such image without them ("sNN.fds"), which passes in
// silence.
std::string slow_folder(int images, int sound = 0) {
  std::string folder = scratch_directory("slow");
  const std::string first = folder + SEP + "10.fds";
  EXPECT_TRUE(write_large_image(first, 32800));
  std::ofstream(fs::u8path(first), std::ios::binary | std::ios::app) << "fifteen bytes!!";
  for (int link = 11; link < 10 + images; ++link)
    fs::create_hard_link(fs::u8path(first),
                         fs::u8path(folder + SEP + std::to_string(link) + ".fds"));
  if (sound > 0) {
    const std::string whole = folder + SEP + "s10.fds";
    EXPECT_TRUE(write_large_image(whole, 32800));
    for (int link = 11; link < 10 + sound; ++link)
      fs::create_hard_link(fs::u8path(whole),
                           fs::u8path(folder + SEP + "s" + std::to_string(link) + ".fds"));
  }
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
// to the same screen (standard output a file), never beside a pipe. Each
// case a test of its own, so that their scans, a second and more each, run
// side by side.
struct ProgressCase {
  const char *label;
  Target out;
  int columns;
  std::size_t widest;  // how wide the progress line may be, 0 for none
};

// What a test's name says of its case.
void PrintTo(const ProgressCase &c, std::ostream *out) { *out << c.label; }

class ScanLinesProgress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ScanLinesProgress, OnlyWhereNoLineCanCutIntoIt) {
  if (!is_posix()) GTEST_SKIP() << "a terminal for standard error alone is tested on POSIX";
  const ProgressCase &c = GetParam();
  const std::string folder = slow_folder(SLOW_IMAGES);
  const std::string count =
      "tolvane-scan: " + std::to_string(SLOW_IMAGES) + " of " + std::to_string(SLOW_IMAGES) +
      " images need attention: " + std::to_string(SLOW_IMAGES) + " with bytes appended\n";
  RunOptions options;
  options.out = c.out;
  options.err = Target::terminal();
  options.err.columns = c.columns;
  const RunResult scanned = run_scan({folder}, options);
  EXPECT_EQ(scanned.status, 1);
  EXPECT_EQ(lines_of(scanned.out, "\n").size(), 2U * SLOW_IMAGES);
  ASSERT_GE(scanned.err.size(), count.size());
  EXPECT_EQ(scanned.err.substr(scanned.err.size() - count.size()), count);
  const std::string shown = scanned.err.substr(0, scanned.err.size() - count.size());
  if (c.widest == 0) {
    EXPECT_EQ(shown, "");
    return;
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

// Each case's name, for the test of its own.
std::string progress_case_name(const ::testing::TestParamInfo<ProgressCase> &param) {
  const char *const names[] = {"FileOnAnUnknownWidth", "FileOnANarrowTerminal", "Pipe"};
  return names[param.index];
}

INSTANTIATE_TEST_SUITE_P(
    Scan, ScanLinesProgress,
    ::testing::Values(ProgressCase{"standard output a file, a terminal of unknown width", Target{},
                                   0, 79},
                      ProgressCase{"standard output a file, a narrow terminal", Target{}, 20, 19},
                      ProgressCase{"standard output a pipe", Target::pipe(), 80, 0}),
    progress_case_name);

// Both streams on one terminal, images needing attention on the way: no line
// of the screen holds both progress text and a report line.
TEST(ScanLines, ProgressNeverSharesALineOfTheScreen) {
  if (!is_posix()) GTEST_SKIP() << "a pseudo-terminal for both streams is tested on POSIX";
  const std::string folder = slow_folder(TERMINAL_IMAGES, SLOW_IMAGES);
  // Report lines shorter than the progress line, which would leave its end
  // showing if it were not blanked first.
  const RunResult scanned = run_scan_in(folder, {"."}, RunOptions::on_terminal());
  EXPECT_EQ(scanned.status, 1);
  const std::string images = std::to_string(TERMINAL_IMAGES);
  std::vector<std::string> expected = {
      "tolvane-scan: " + images + " of " + std::to_string(TERMINAL_IMAGES + SLOW_IMAGES) +
      " images need attention: " + images + " with bytes appended"};
  for (int link = 10; link < 10 + TERMINAL_IMAGES; ++link) {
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
  EXPECT_NE(scanned.out.find("\rtolvane-scan: "), std::string::npos) << "no progress shown";
  EXPECT_EQ(progress_lines, 0U) << "the progress line stays behind";
}

// Standard output that takes no more lines stops the scan: of 200 images,
// those after the lost line are neither checked nor listed.
TEST(ScanLines, ALostReaderStopsTheScan) {
  if (!is_posix() || !fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const std::string games = scratch_directory("lost-reader");
  const std::string first = games + SEP + "000.fds";
  write_file(first, two_side_game().bytes());
  for (int image = 1; image < 200; ++image) {
    const std::string number = std::to_string(1000 + image).substr(1);
    fs::create_hard_link(fs::u8path(first), fs::u8path(games + SEP + number + ".fds"));
  }
  const std::string listings = scratch_directory("lost-reader-listings");
  RunOptions full;
  full.out = Target::path("/dev/full");
  const RunResult scanned = run_scan({"-v", "-o", listings, games}, full);
  EXPECT_EQ(scanned.status, 2);
  EXPECT_EQ(scanned.err, "tolvane-scan: cannot write standard output\n");
  std::size_t listed = 0;
  for (const auto &entry : fs::directory_iterator(fs::u8path(listings)))
    if (entry.is_regular_file()) ++listed;
  EXPECT_GT(listed, 0U);
  EXPECT_LT(listed, 200U);
}

// Standard output a socket whose writes time out while nobody reads (a full
// send buffer): after "cannot write standard output", what still arrives
// is a prefix of the report, never bytes that stdio held past the gap.
TEST(ScanLines, NothingArrivesAfterTheGap) {
  if (!is_posix() || runs_under_emulator()) GTEST_SKIP() << "a Unix socket is made by Python here";
  RunOptions shell;
  shell.executable = "/bin/sh";
  if (run_tool({"-c", "command -v python3 >/dev/null"}, shell).status != 0)
    GTEST_SKIP() << "needs python3";
  const std::string games = scratch_directory("gap");
  // Images of two lines each: the second goes to stdio after the first's
  // write failed.
  const std::string first = games + SEP + "000.fds";
  write_file(first, published_shape("cut.fds"));
  for (int image = 1; image < 500; ++image) {
    const std::string number = std::to_string(1000 + image).substr(1);
    fs::create_hard_link(fs::u8path(first), fs::u8path(games + SEP + number + ".fds"));
  }
  const std::string report = run_scan({games}).out;
  const std::string script = R"(
import socket, struct, subprocess, sys
mine, theirs = socket.socketpair()
theirs.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
theirs.setsockopt(socket.SOL_SOCKET, socket.SO_SNDTIMEO, struct.pack("ll", 0, 200000))
scan = subprocess.Popen([sys.argv[1], sys.argv[2]], stdout=theirs.fileno(),
                        stderr=subprocess.PIPE)
theirs.close()
said = scan.stderr.readline()
got = b""
while True:
    more = mine.recv(65536)
    if not more:
        break
    got += more
scan.wait()
sys.stdout.buffer.write(got)
sys.stderr.buffer.write(said + scan.stderr.read())
sys.exit(scan.returncode)
)";
  const RunResult run = run_tool(
      {"-c", "exec python3 -c \"$1\" \"$2\" \"$3\"", "sh", script, scan_path(), games}, shell);
  EXPECT_EQ(run.err, "tolvane-scan: cannot write standard output\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_LT(run.out.size(), report.size());
  EXPECT_EQ(report.substr(0, run.out.size()), run.out);
}

}  // namespace
}  // namespace tolvane::testing
