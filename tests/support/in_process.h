// Runs the listing through the library on an image held by the test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "disk/listing.h"

namespace tolvane::testing {

struct Listing {
  std::string out;  // what the walk wrote as the listing
  std::string err;  // what it wrote as diagnostics
  int status = 0;  // the exit status a run would end with, by number
};

// A temporary file that the stdio walk can read; closed on destruction.
class TempStream {
 public:
  TempStream();
  explicit TempStream(const std::vector<std::uint8_t> &bytes);
  ~TempStream();
  TempStream(const TempStream &) = delete;
  TempStream &operator=(const TempStream &) = delete;

  std::FILE *get() const { return stream_; }
  // Everything written so far, read back from the start.
  std::string contents() const;
  // Cuts the file to `size` bytes and rewinds it.
  void truncate(std::uint64_t size);

 private:
  std::FILE *stream_;
};

// The listing and diagnostic streams of in-process walks, made once and
// emptied before each walk: a sweep of many walks makes no file per walk.
class Capture {
 public:
  // Lists an open stream as an image of `size` bytes; the stream may hold fewer.
  Listing list(std::FILE *image, std::int64_t size, NameBytes names = NAMES_RAW);

 private:
  TempStream out_;
  TempStream err_;
};

// Lists `image` as the tool would list a file holding exactly those bytes.
Listing list_bytes(const std::vector<std::uint8_t> &image, NameBytes names = NAMES_RAW);

// Capture().list() for a single walk.
Listing list_stream(std::FILE *image, std::int64_t size);

// The program name the library puts before diagnostics in this process.
std::string current_program_name();

// "program: message" as the library writes it in this process.
std::string diagnostic(const std::string &message);

}  // namespace tolvane::testing
