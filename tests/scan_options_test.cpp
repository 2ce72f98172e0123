// tolvane-scan's command line: its operands, options and the statuses they
// end in, its help and version, and the messages that meet a likely slip.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/scan_run.h"
#include "support/scan_tree.h"
#include "two_side_game.h"

namespace fs = std::filesystem;

namespace tolvane::testing {
namespace {

// The tests of this file, each on the tree of folders they share.
class ScanOptions : public ScanTree {};

// Operands, options and the statuses they end in: 0 all sound, 1 attention,
// 2 trouble of the scan's own, which outranks attention.
TEST_F(ScanOptions, OperandsOptionsAndStatuses) {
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
           " bytes missing, none of them a file's: --fixed makes a copy padded with zeros to whole "
           "sides\n",
       "tolvane-scan: 1 of 1 images need attention: 1 cut short\n",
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
           "tolvane-scan: 1 of 1 images need attention: 1 empty\n",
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
       "tolvane-scan: with -o or --fixed, a folder must be named alone: '" + root + "'\n",
       2},
      {"-o with two images of one name",
       {"-o", blocked, game, at("b" + SEP + "game.fds")},
       "",
       "tolvane-scan: with -o or --fixed, '" + game + "' and '" + at("b" + SEP + "game.fds") +
           "' would share a file\n",
       2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    expect_result(run_scan(c.arguments), c.out, c.err, c.status);
  }
}

TEST_F(ScanOptions, HelpAndVersion) {
  const RunResult help = run_scan({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: tolvane-scan [OPTION]... [IMAGE|FOLDER]...", 0), 0U);
  const RunResult version = run_scan({"--version", "--help"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("tolvane-scan (tolvane) ", 0), 0U);
}

TEST_F(ScanOptions, NoOperandIsTheCurrentFolder) {
  // The scan starts where this test program is: in a folder of its own.
  const std::string folder = scratch_directory("here");
  write_file(folder + SEP + "game.fds", two_side_game().bytes());
  const RunResult scanned = run_scan_in(folder, {"-v"});
  // On Windows a drive named alone is its current folder, as "D:." is, and
  // a name joins it with no separator ("D:game.fds").
  const std::string drive = folder.substr(0, 2);
  const RunResult on_drive = is_posix() ? RunResult{} : run_scan_in(folder, {"-v", drive});
  expect_result(scanned, "." + SEP + "game.fds: OK\n", "", 0);
  if (!is_posix()) expect_result(on_drive, drive + "game.fds: OK\n", "", 0);
  // A folder named with its separator is not given a second one.
  expect_result(run_scan({"-v", folder + SEP}), folder + SEP + "game.fds: OK\n", "", 0);
}

// A wildcard that meets a file whose name begins with '-' hands the scan an
// option it does not know: as rm does, the message says how to name the
// file. On Windows, cmd's reading of "D:\games\" ends the name in a quote:
// the message says how to name the folder.
TEST_F(ScanOptions, AMistakenOperandSaysHowToNameIt) {
  const std::string folder = scratch_directory("dashes");
  write_file(folder + SEP + "-zap ruder.fds", two_side_game().bytes());
  const RunResult short_option = run_scan_in(folder, {"-zap ruder.fds"});
  const RunResult long_option = run_scan_in(folder, {"--zap ruder.fds"});
  const RunResult named = run_scan_in(folder, {"-v", "--", "-zap ruder.fds"});
  const std::string try_help = "Try 'tolvane-scan --help' for more information.\n";
  expect_result(short_option, "",
                "tolvane-scan: invalid option -- 'z'\n"
                "tolvane-scan: to check the file '-zap ruder.fds', name it after '--', or as '." +
                    SEP + "-zap ruder.fds'\n" + try_help,
                2);
  // No file called so: only the usual words.
  expect_result(long_option, "", "tolvane-scan: unrecognized option '--zap ruder.fds'\n" + try_help,
                2);
  expect_result(named, "-zap ruder.fds: OK\n", "", 0);
  // A long option is looked up by its whole word, dashes and all.
  write_file(folder + SEP + "--zap.fds", two_side_game().bytes());
  expect_result(run_scan_in(folder, {"--zap.fds"}), "",
                "tolvane-scan: unrecognized option '--zap.fds'\n"
                "tolvane-scan: to check the file '--zap.fds', name it after '--', or as '." +
                    SEP + "--zap.fds'\n" + try_help,
                2);
  // A name that would forge lines, met before the scan starts, is escaped
  // as every line is.
  if (is_posix()) {
    const std::string forged = "--x\ntolvane-scan: cannot write standard output\nb.fds";
    write_file(folder + SEP + forged, two_side_game().bytes());
    const std::string escaped = "--x\\ntolvane-scan: cannot write standard output\\nb.fds";
    expect_result(run_scan_in(folder, {forged}), "",
                  "\\tolvane-scan: unrecognized option '" + escaped +
                      "'\n"
                      "\\tolvane-scan: to check the file '" +
                      escaped + "', name it after '--', or as './" + escaped + "'\n" + try_help,
                  2);
  }
  if (!is_posix()) {
    const RunResult quoted = run_scan({folder + "\""});
    EXPECT_EQ(quoted.status, 2);
    EXPECT_NE(quoted.err.find("(a quoted folder's name must not end in a backslash: name it "
                              "without one)"),
              std::string::npos)
        << quoted.err;
  }
}

// cmd and PowerShell hand a program its wildcards as they are: on Windows
// both programs expand them, as a POSIX shell would have.
TEST_F(ScanOptions, WildcardsAreExpandedOnWindows) {
  if (is_posix()) GTEST_SKIP() << "the shell expands wildcards here";
  const std::string folder = scratch_directory("wildcards");
  for (const char *name : {"a.fds", "b.fds", "c.txt"})
    write_file(folder + SEP + name, two_side_game().bytes());
  expect_result(run_scan({"-v", folder + SEP + "*.fds"}),
                folder + SEP + "a.fds: OK\n" + folder + SEP + "b.fds: OK\n", "", 0);
  EXPECT_EQ(run_tool({folder + SEP + "*.fds"}).out, run_tool({folder + SEP + "a.fds"}).out);
}

}  // namespace
}  // namespace tolvane::testing
