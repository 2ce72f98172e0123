// What one run of the listing gave, in this process or as the built tool.
// support/expect_result.h compares it.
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

}  // namespace tolvane::testing
