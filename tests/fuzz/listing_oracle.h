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

// What one walk wrote and returned.
struct WalkOutcome {
  int status;
  std::string out;
  std::string err;
};

// Checks a walk of an image that became unreadable at some byte against the
// sound walk of the same image: either it never needed that byte and wrote
// exactly what the sound walk wrote, or it ended with status 9 and
// `read_error` as its last diagnostic, after a whole-line part of the sound
// listing. A shorter listing with any other status is a read error taken for
// something else. Returns an empty string when it fits, else what did not.
std::string check_failed_read(const WalkOutcome &sound, const WalkOutcome &failed,
                              std::int64_t image_size, const std::string &read_error,
                              const std::string &program);

}  // namespace tolvane::testing
