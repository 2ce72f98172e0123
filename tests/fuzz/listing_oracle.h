// Checks that what a walk wrote is a well-formed listing for its status.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane::testing {

// Reads `out` byte by byte as disk lines, separators and file lines, and
// `err` as the optional trailing-bytes warning followed by the one diagnostic
// that `status` calls for, each line prefixed by `program`. Returns an empty
// string when everything fits, else what did not.
std::string check_listing(std::int64_t image_size, int status, const std::string &out,
                          const std::string &err, const std::string &program);

}  // namespace tolvane::testing
