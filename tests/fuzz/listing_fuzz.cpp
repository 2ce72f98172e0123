// libFuzzer target: lists the fuzzer's bytes as an image and checks the
// result, then lists them again from a medium that fails at one byte.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/diagnostic.h"
#include "disk/listing.h"
#include "fuzz/listing_oracle.h"
#include "platform/platform.h"
#include "support/faulty_stream.h"

namespace {

constexpr char PATH[] = "fuzz.fds";

// Everything written to a memory stream, released afterwards.
std::string take(std::FILE *stream, char *&buffer, std::size_t &size) {
  std::fclose(stream);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// Standard error during a walk: a pipe, emptied after each walk, so that the
// fuzzer checks what the tool's own writer puts on the descriptor. A walk
// writes two short lines at most, far less than a pipe holds. Outside the
// walks, standard error is the fuzzer's again, for its reports.
class ErrorPipe {
 public:
  ErrorPipe() : saved_(dup(STDERR_FILENO)) {
    if (saved_ < 0 || pipe(ends_) != 0 || fcntl(ends_[0], F_SETFL, O_NONBLOCK) != 0) std::abort();
  }
  void begin() const {
    if (dup2(ends_[1], STDERR_FILENO) < 0) std::abort();
  }
  std::string end() const {
    if (dup2(saved_, STDERR_FILENO) < 0) std::abort();
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(ends_[0], buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<std::size_t>(got));
    return text;
  }

 private:
  int saved_;
  int ends_[2] = {-1, -1};
};

// Lists `image` from a stream that fails at byte `fault_at`.
tolvane::testing::WalkOutcome walk(const std::vector<std::uint8_t> &image, std::size_t fault_at) {
  static const ErrorPipe errors;
  std::FILE *stream =
      tolvane::testing::open_faulty_stream(image, fault_at, tolvane::testing::Fault::READ_ERROR);
  char *out_buffer = nullptr;
  std::size_t out_size = 0;
  std::FILE *out = open_memstream(&out_buffer, &out_size);
  if (stream == nullptr || out == nullptr) std::abort();
  errors.begin();
  const int status = tolvane::list_image(
      tolvane::Walk{tolvane::testing::stream_reader(stream), PATH, out, tolvane::NAMES_RAW},
      static_cast<std::int64_t>(image.size()));
  std::string err = errors.end();
  std::fclose(stream);
  return tolvane::testing::WalkOutcome{status, take(out, out_buffer, out_size), std::move(err)};
}

// A byte of the image, or its end, chosen by the image's own bytes (FNV-1a),
// so that every input fails somewhere of its own.
std::size_t fault_point(const std::uint8_t *data, std::size_t size) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash % (size + 1);
}

// What is wrong with `text` as a terminal may be shown it: not UTF-8, or a
// C0 control, DEL or a C1 control in it. Empty when nothing is. Decodes by
// the code points' ranges, apart from the writer's own table.
std::string unsafe_for_terminal(const unsigned char *text, std::size_t length) {
  for (std::size_t at = 0; at < length;) {
    const unsigned lead = text[at];
    std::size_t size = 0;
    std::uint32_t point = 0;
    if (lead < 0x80) {
      size = 1;
      point = lead;
    } else if ((lead & 0xE0u) == 0xC0u) {
      size = 2;
      point = lead & 0x1Fu;
    } else if ((lead & 0xF0u) == 0xE0u) {
      size = 3;
      point = lead & 0x0Fu;
    } else if ((lead & 0xF8u) == 0xF0u) {
      size = 4;
      point = lead & 0x07u;
    } else {
      return "a byte that starts no UTF-8 character at " + std::to_string(at);
    }
    if (length - at < size) return "a character cut short at " + std::to_string(at);
    for (std::size_t i = 1; i < size; ++i) {
      if ((text[at + i] & 0xC0u) != 0x80u) return "a bad continuation at " + std::to_string(at);
      point = (point << 6u) | (text[at + i] & 0x3Fu);
    }
    constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[size]) return "an overlong form at " + std::to_string(at);
    if (point >= 0xD800 && point <= 0xDFFF) return "a surrogate at " + std::to_string(at);
    if (point > 0x10FFFF) return "a code point past U+10FFFF at " + std::to_string(at);
    if (point < 0x20 || (point >= 0x7F && point <= 0x9F))
      return "a control character at " + std::to_string(at);
    at += size;
  }
  return "";
}

void fail(const std::string &problem) {
  if (problem.empty()) return;
  std::fprintf(stderr, "listing check failed: %s\n", problem.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::vector<std::uint8_t> image(data, data + size);
  static const std::string program = tolvane::program_name();
  static const std::string read_error =
      program + ": Can't read disk image '" + PATH + "': " + std::strerror(EIO) + "\n";

  // Any bytes made terminal safe: valid UTF-8 with no control character,
  // and no longer than they were. The copy is exactly as long as the input,
  // so a read or write past its end is the sanitizer's to catch.
  const std::unique_ptr<char[]> text(new char[size]);
  if (size > 0) std::memcpy(text.get(), data, size);
  const std::size_t shown = tolvane::make_terminal_safe(text.get(), size);
  if (shown > size) fail("make_terminal_safe made its text longer");
  fail(unsafe_for_terminal(reinterpret_cast<const unsigned char *>(text.get()), shown));

  const tolvane::testing::WalkOutcome sound = walk(image, tolvane::testing::NO_FAULT);
  fail(tolvane::testing::check_listing(static_cast<std::int64_t>(size), sound.status, sound.out,
                                       sound.err, program));
  const tolvane::testing::WalkOutcome failed = walk(image, fault_point(data, size));
  fail(tolvane::testing::check_failed_read(sound, failed, static_cast<std::int64_t>(size),
                                           read_error, program));
  return 0;
}
