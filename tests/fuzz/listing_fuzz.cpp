// libFuzzer target: lists the fuzzer's bytes as an image and checks the result.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/diagnostic.h"
#include "common/platform.h"
#include "disk/listing.h"
#include "fuzz/listing_oracle.h"

namespace {

// Everything written to a memory stream, released afterwards.
std::string take(std::FILE *stream, char *&buffer, std::size_t &size) {
  std::fclose(stream);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // fmemopen refuses an empty buffer; an empty image is never read anyway.
  static char empty[1];
  std::FILE *image =
      size > 0 ? fmemopen(const_cast<std::uint8_t *>(data), size, "rb") : fmemopen(empty, 1, "rb");
  char *out_buffer = nullptr;
  char *err_buffer = nullptr;
  std::size_t out_size = 0;
  std::size_t err_size = 0;
  std::FILE *out = open_memstream(&out_buffer, &out_size);
  std::FILE *err = open_memstream(&err_buffer, &err_size);
  if (image == nullptr || out == nullptr || err == nullptr) std::abort();

  tolvane::set_diagnostic_stream(err);
  const int status =
      tolvane::list_image(image, static_cast<std::int64_t>(size), out, tolvane::NAMES_RAW);
  tolvane::set_diagnostic_stream(nullptr);
  std::fclose(image);
  const std::string listing = take(out, out_buffer, out_size);
  const std::string diagnostics = take(err, err_buffer, err_size);

  static const std::string program = [] {
    char buffer[tolvane::EXECUTABLE_PATH_CAPACITY];
    return std::string(tolvane::program_name(buffer, sizeof buffer));
  }();
  const std::string problem = tolvane::testing::check_listing(
      static_cast<std::int64_t>(size), status, listing, diagnostics, program);
  if (!problem.empty()) {
    std::fprintf(stderr, "listing check failed: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
