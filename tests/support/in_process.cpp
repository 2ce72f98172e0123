// Captures the listing and the diagnostics of an in-process walk.
#include "support/in_process.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/diagnostic.h"
#include "disk/listing.h"
#include "disk/window.h"
#include "platform/platform.h"
#include "support/process.h"

namespace tolvane::testing {

TempStream::TempStream() : stream_(temporary_file()) {}

// Delegating to the default constructor completes the object before this body runs, so the
// destructor closes the file even when the write below throws.
TempStream::TempStream(const std::vector<std::uint8_t> &bytes) : TempStream() {
  // An empty image skips the write, as data() of an empty vector may be null; the stream then
  // simply holds no bytes.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size())
    throw std::runtime_error("cannot write a temporary image");
  std::rewind(stream_);
}

TempStream::~TempStream() { std::fclose(stream_); }

void TempStream::truncate(std::uint64_t size) {
  // Bytes still in the stdio buffer must reach the file before it is cut: flushed later, they
  // would make it longer again.
  std::fflush(stream_);
  resize_file(stream_, size);
  std::rewind(stream_);
}

// Diagnostics are captured from standard error itself, as the tool writes
// them; once for all the walks, not around each.
Capture::Capture() { err_.start(); }

Capture::~Capture() { err_.stop(); }

RunResult Capture::list(std::FILE *image, std::int64_t size, NameBytes names, bool through_window) {
  out_.clear();
  RunResult result;
  static ReadWindow window;
  start_window(window, stream_reader(image));
  const ImageReader reader = through_window ? window_reader(window) : stream_reader(image);
  result.status = list_image(Walk{reader, IMAGE_PATH, out_.get(), names}, size);
  result.out = out_.text();
  result.err = err_.take();
  return result;
}

RunResult Capture::list_faulty(const std::vector<std::uint8_t> &image, std::size_t fault_at,
                               Fault fault, bool through_window) {
  std::FILE *const stream = open_faulty_stream(image, fault_at, fault);
  if (stream == nullptr) throw std::runtime_error("cannot make a faulty stream here");
  RunResult result =
      list(stream, static_cast<std::int64_t>(image.size()), NAMES_RAW, through_window);
  std::fclose(stream);
  return result;
}

RunResult list_stream(std::FILE *image, std::int64_t size) { return Capture().list(image, size); }

RunResult list_bytes(const std::vector<std::uint8_t> &image, NameBytes names) {
  TempStream stream(image);
  return Capture().list(stream.get(), static_cast<std::int64_t>(image.size()), names);
}

std::string current_program_name() { return program_name(); }

std::string diagnostic(const std::string &message) {
  return std::string(current_program_name()) + ": " + message;
}

std::string read_error_diagnostic() {
  return diagnostic(std::string("Can't read disk image '") + IMAGE_PATH +
                    "': " + std::strerror(EIO) + "\n");
}

}  // namespace tolvane::testing
