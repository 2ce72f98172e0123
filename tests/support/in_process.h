// Runs the listing through the library on an image held by the test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "disk/listing.h"
#include "support/faulty_stream.h"
#include "support/process.h"
#include "support/run_result.h"

namespace tolvane::testing {

// A temporary file that the stdio walk can read; closed on destruction.
class TempStream {
 public:
  TempStream();
  explicit TempStream(const std::vector<std::uint8_t> &bytes);
  ~TempStream();
  TempStream(const TempStream &) = delete;
  TempStream &operator=(const TempStream &) = delete;

  std::FILE *get() const { return stream_; }
  // Cuts the file to `size` bytes and rewinds it.
  void truncate(std::uint64_t size);

 private:
  std::FILE *stream_;
};

// The path the in-process walks name their image by in a diagnostic.
constexpr char IMAGE_PATH[] = "image.fds";

// The listing and diagnostic streams of in-process walks, made once and
// emptied before each walk: a sweep of many walks makes no stream per walk.
// Diagnostics are taken from the standard error descriptor, where the walk's
// own writer puts them: it stays captured while the Capture lives.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture &) = delete;
  Capture &operator=(const Capture &) = delete;

  // Lists an open stream as an image of `size` bytes; the stream may hold
  // fewer. The status is the one the tool would exit with. With
  // `through_window`, the walk reads it a page a call, as the programs do.
  RunResult list(std::FILE *image, std::int64_t size, NameBytes names = NAMES_RAW,
                 bool through_window = false);
  // Lists `image` at its full size from a stream that fails or ends at byte
  // `fault_at` (see open_faulty_stream). Throws where no such stream can be
  // made: check faulty_streams_supported() first.
  RunResult list_faulty(const std::vector<std::uint8_t> &image, std::size_t fault_at, Fault fault,
                        bool through_window = false);

 private:
  OutputCapture out_;
  StandardErrorCapture err_;
};

// Lists `image` as the tool would list a file holding exactly those bytes.
RunResult list_bytes(const std::vector<std::uint8_t> &image, NameBytes names = NAMES_RAW);

// Capture().list() for a single walk.
RunResult list_stream(std::FILE *image, std::int64_t size);

// The program name the library puts before diagnostics in this process.
std::string current_program_name();

// "program: message" as the library writes it in this process.
std::string diagnostic(const std::string &message);

// The diagnostic of a read of IMAGE_PATH that failed with EIO.
std::string read_error_diagnostic();

}  // namespace tolvane::testing
