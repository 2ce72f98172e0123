// Entries per second of the walk over an image in memory, as the tool lists
// one: list_image over a side of 255 files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "disk/listing.h"
#include "image_builder.h"

namespace {

using tolvane::testing::ImageBuilder;

// One side of 255 files, data sizes mixed.
std::vector<std::uint8_t> many_entries() {
  ImageBuilder builder;
  builder.side("MANY");
  for (unsigned i = 0; i < 255; ++i)
    builder.file(i, "FILE" + std::to_string(i), 0x6000, (i % 32 == 0) ? 0x1000 : 0x40, i % 5);
  return builder.bytes();
}

// Reads from the image in memory, as the tool reads a file: each block at its
// offset.
std::size_t read_memory(void *context, std::int64_t offset, void *buffer, std::size_t size,
                        int *error) {
  const auto &image = *static_cast<const std::vector<std::uint8_t> *>(context);
  *error = 0;
  const auto from = static_cast<std::size_t>(offset);
  const std::size_t taken = from >= image.size() ? 0 : std::min(size, image.size() - from);
  if (taken > 0) std::memcpy(buffer, image.data() + from, taken);
  return taken;
}

void BM_ListImage(benchmark::State &state) {
  std::vector<std::uint8_t> image = many_entries();
  std::FILE *sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) {
    state.SkipWithError("cannot open the null device");
    return;
  }
  const tolvane::Walk walk{tolvane::ImageReader{read_memory, &image}, "bench.fds", sink,
                           tolvane::NAMES_RAW};
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark's loop
    const tolvane::ExitStatus status =
        tolvane::list_image(walk, static_cast<std::int64_t>(image.size()));
    benchmark::DoNotOptimize(status);
    if (status != tolvane::EXIT_OK) state.SkipWithError("the walk failed");
  }
  state.SetItemsProcessed(state.iterations() * 255);
  std::fclose(sink);
}
BENCHMARK(BM_ListImage);

}  // namespace

BENCHMARK_MAIN();
