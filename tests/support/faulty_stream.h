// Streams for the faults a run can meet: an image held in memory whose reads
// or seeks fail, or end, at a chosen byte (a medium that goes bad in the
// middle of an image, a file cut short), and an output whose reader goes away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/platform.h"

namespace tolvane::testing {

enum class Fault {
  READ_ERROR,  // a read of the byte fails with EIO, as a bad sector does
  END,         // the image ends there
  SEEK_ERROR,  // a seek to the byte or past it fails with EIO; reads are sound
  // As READ_ERROR and SEEK_ERROR, but the failing call leaves errno as it
  // was: a failure that gives no reason.
  SILENT_READ_ERROR,
  SILENT_SEEK_ERROR,
};

// Where a stream has no fault at all.
constexpr std::size_t NO_FAULT = static_cast<std::size_t>(-1);

// False where the C library cannot make a stream of its own functions
// (fopencookie in glibc, funopen in the BSDs and macOS).
bool faulty_streams_supported();

// Opens `bytes` for reading with a 4 KiB buffer, as a file on disk would be.
// The stream reads them in place: they must stay alive and unchanged until it
// is closed. A read returns the bytes before `fault_at` and stops there; a
// read that starts at `fault_at` or later, but before the image's end, fails
// with EIO or finds the end, as `fault` says. Past the image's end every read
// finds the end. Seeks go anywhere, past the end too, as on a file, unless
// `fault` is SEEK_ERROR. When `reads` is given, every read call the stream
// makes of the medium adds one to it. Returns nullptr where
// faulty_streams_supported() is false.
std::FILE *open_faulty_stream(const std::vector<std::uint8_t> &bytes, std::size_t fault_at,
                              Fault fault, std::size_t *reads = nullptr);

// Opens a stream for writing, fully buffered in 4 KiB as standard output into
// a pipe is, whose first `good_writes` writes to the medium are taken and
// every later one fails with EPIPE: a reader that went away. What was taken
// is dropped. Returns nullptr where faulty_streams_supported() is false.
std::FILE *open_vanishing_output(std::size_t good_writes);

// As open_vanishing_output, but only the one write after the first
// `good_writes` fails, with EIO, as a medium that fails once; every later
// write is taken again, and the bytes it takes are added to `taken_after`.
std::FILE *open_flaky_output(std::size_t good_writes, std::size_t *taken_after);

// The walk's reader of `stream`, which must outlive it: each read a seek to
// its offset and a read of the stream, whose failures (and silences) reach
// the walk as they come.
ImageReader stream_reader(std::FILE *stream);

}  // namespace tolvane::testing
