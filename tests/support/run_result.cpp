// Compares a run with what it should have given.
#include "support/run_result.h"

#include <gtest/gtest.h>

namespace tolvane::testing {

// Replaces "\n" alone and copies other characters as they are, so with "\r\n" the text "a\n"
// becomes "a\r\n", but "a\r\n" would become "a\r\r\n".
std::string with_line_ends(const std::string &text, const std::string &line_end) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += line_end;
    } else {
      out += c;
    }
  }
  return out;
}

void expect_result(const RunResult &got, const std::string &out, const std::string &err,
                   int status) {
  // Non-fatal checks: a wrong output still lets the error text and the status be reported.
  EXPECT_EQ(got.out, with_line_ends(out, got.line_end));
  EXPECT_EQ(got.err, with_line_ends(err, got.line_end));
  EXPECT_EQ(got.status, status);
}

}  // namespace tolvane::testing
