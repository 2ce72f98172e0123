// The one way the tests compare a run with what it should have given.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/run_result.h"

namespace tolvane::testing {

// Expects all three channels at once. `out` and `err` are written with "\n"
// line ends; each "\n" stands for the run's own line end.
inline void expect_result(const RunResult &got, const std::string &out, const std::string &err,
                          int status) {
  EXPECT_EQ(got.out, with_line_ends(out, got.line_end));
  EXPECT_EQ(got.err, with_line_ends(err, got.line_end));
  EXPECT_EQ(got.status, status);
}

}  // namespace tolvane::testing
