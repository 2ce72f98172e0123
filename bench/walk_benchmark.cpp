// Entries per second of the file entry walk, over an in-memory image.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "disk/listing.h"
#include "image_builder.h"

namespace {

using tolvane::testing::FileDescription;
using tolvane::testing::ImageBuilder;

// 255 entries back to back, data sizes mixed so that some skips stay inside
// stdio's buffer and some leave it.
std::vector<std::uint8_t> many_entries() {
  std::vector<std::uint8_t> bytes;
  for (unsigned i = 0; i < 255; ++i) {
    FileDescription file;
    file.number = i;
    file.id = i;
    file.name = "FILE" + std::to_string(i);
    file.load_address = 0x6000;
    file.data_size = (i % 4 == 0) ? 0x1800 : 0x40;
    file.kind = i % 5;
    const auto entry = ImageBuilder::entry_bytes(file);
    bytes.insert(bytes.end(), entry.begin(), entry.end());
  }
  return bytes;
}

void BM_ListFiles(benchmark::State &state) {
  std::vector<std::uint8_t> image = many_entries();
  std::FILE *stream = fmemopen(image.data(), image.size(), "rb");
  std::FILE *sink = std::fopen("/dev/null", "w");
  if (stream == nullptr || sink == nullptr) {
    state.SkipWithError("cannot open the streams");
    return;
  }
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark's loop
    std::rewind(stream);
    const tolvane::ExitStatus status =
        tolvane::list_files(stream, "bench.fds", 255, sink, tolvane::NAMES_RAW);
    benchmark::DoNotOptimize(status);
    if (status != tolvane::EXIT_OK) state.SkipWithError("the walk failed");
  }
  state.SetItemsProcessed(state.iterations() * 255);
  std::fclose(sink);
  std::fclose(stream);
}
BENCHMARK(BM_ListFiles);

}  // namespace

BENCHMARK_MAIN();
