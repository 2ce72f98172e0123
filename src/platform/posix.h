// What the POSIX platform files share: the flags every descriptor is opened
// with, and a file's identity as stat tells it. Included by the *_posix.cpp files alone.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>

#include "platform/platform.h"

namespace tolvane {

// No program the tools could start inherits a descriptor of theirs.
#if defined(O_CLOEXEC)
constexpr int CLOSE_ON_EXEC = O_CLOEXEC;
#else
constexpr int CLOSE_ON_EXEC = 0;
#endif

// How an image is opened: for reading, and without waiting, so that a FIFO
// with no writer opens at once (and is then refused, as a pipe is).
constexpr int IMAGE_OPEN_FLAGS = O_RDONLY | O_NONBLOCK | CLOSE_ON_EXEC;

// What a stat call tells of a file's identity.
inline FileIdentity identity_from(const struct stat &status) {
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace tolvane
