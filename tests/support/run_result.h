// What one run of the listing gave, in this process or as the built tool, and
// the one way the tests compare it.
#pragma once

#include <string>

namespace tolvane::testing {

struct RunResult {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error, byte for byte
  int status =
      -1;  // the exit status by number, as a script sees it; 128 + signal for a killed child
  // How the run ended its lines: "\r\n" for the tool on Windows, whose
  // standard streams are text streams; "\n" otherwise.
  std::string line_end = "\n";
};

// `text` with each "\n" written as `line_end`.
std::string with_line_ends(const std::string &text, const std::string &line_end);

// Expects all three channels at once. `out` and `err` are written with "\n"
// line ends; each "\n" stands for the run's own line end.
void expect_result(const RunResult &got, const std::string &out, const std::string &err,
                   int status);

}  // namespace tolvane::testing
