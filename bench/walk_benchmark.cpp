// Entries per second of the walk over an image in memory, as the tool lists
// one: list_image over a side of 255 files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "disk/listing.h"
#include "image_builder.h"

namespace {

using tolvane::testing::ImageBuilder;

// One side of 255 files, data sizes mixed so that some skips stay inside
// stdio's buffer and some leave it.
std::vector<std::uint8_t> many_entries() {
  ImageBuilder builder;
  builder.side("MANY");
  for (unsigned i = 0; i < 255; ++i)
    builder.file(i, "FILE" + std::to_string(i), 0x6000, (i % 32 == 0) ? 0x1000 : 0x40, i % 5);
  return builder.bytes();
}

void BM_ListImage(benchmark::State &state) {
  std::vector<std::uint8_t> image = many_entries();
  std::FILE *stream = fmemopen(image.data(), image.size(), "rb");
  std::FILE *sink = std::fopen("/dev/null", "w");
  if (stream == nullptr || sink == nullptr) {
    state.SkipWithError("cannot open the streams");
    return;
  }
  const tolvane::Walk walk{stream, "bench.fds", sink, tolvane::NAMES_RAW};
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark's loop
    const tolvane::ExitStatus status =
        tolvane::list_image(walk, static_cast<std::int64_t>(image.size()));
    benchmark::DoNotOptimize(status);
    if (status != tolvane::EXIT_OK) state.SkipWithError("the walk failed");
  }
  state.SetItemsProcessed(state.iterations() * 255);
  std::fclose(sink);
  std::fclose(stream);
}
BENCHMARK(BM_ListImage);

}  // namespace

BENCHMARK_MAIN();
