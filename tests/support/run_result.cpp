// The line ends a run writes.
#include "support/run_result.h"

namespace tolvane::testing {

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

}  // namespace tolvane::testing
