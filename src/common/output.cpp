// Standard output closed and checked at the end, as coreutils' close_stdout does.
#include "common/output.h"

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace tolvane {

bool close_standard_output() {
  if (std::ferror(stdout) || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    drop_output(stdout);
    return false;
  }
  // Everything is flushed: a close that finds no descriptor found nothing to
  // lose.
  errno = 0;
  return std::fclose(stdout) == 0 || errno == EBADF;
}

}  // namespace tolvane
