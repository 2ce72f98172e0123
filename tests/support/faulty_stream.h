// An image held in memory as a stdio stream that fails, or ends, at a chosen
// byte: a medium that goes bad in the middle of an image, or a file cut short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace tolvane::testing {

enum class Fault {
  READ_ERROR,  // a read of the byte fails with EIO, as a bad sector does
  END,         // the image ends there
};

// Where a stream has no fault at all.
constexpr std::size_t NO_FAULT = static_cast<std::size_t>(-1);

// False where the C library cannot make a stream of its own functions
// (fopencookie in glibc, funopen in the BSDs and macOS).
bool faulty_streams_supported();

// Opens a copy of `bytes` for reading with a 4 KiB buffer, as a file on disk
// would be. A read returns the bytes before `fault_at` and stops there; a read
// that starts at `fault_at` or later, but before the image's end, fails with
// EIO or finds the end, as `fault` says. Past the image's end every read finds
// the end. Seeks go anywhere, past the end too, as on a file. Closing the
// stream frees the copy. Returns nullptr where faulty_streams_supported() is
// false.
std::FILE *open_faulty_stream(const std::vector<std::uint8_t> &bytes, std::size_t fault_at,
                              Fault fault);

}  // namespace tolvane::testing
