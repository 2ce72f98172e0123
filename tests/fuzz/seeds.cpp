// The fuzzer's seed images: sound ones of one and two sides, and each fault once.
#include "fuzz/seeds.h"

#include "image_builder.h"
#include "two_side_game.h"

namespace tolvane::testing {

std::vector<Seed> fuzz_seeds() {
  const ImageBuilder layout = two_side_game();
  const auto sound = layout.bytes();
  std::vector<Seed> seeds;
  // One side whose fields reach their edges: an end address past $FFFF, an
  // empty file at 0, an empty name and a kind without a name.
  seeds.push_back({"one-side", ImageBuilder()
                                   .side("ONE")
                                   .file(0, "A", 0x6000, 8)
                                   .file(1, "STAGE", 0xFFFF, 2)
                                   .file(2, "", 0, 0, 0x33)
                                   .bytes()});
  seeds.push_back({"two-sides", sound});
  seeds.push_back({"trailing", two_side_game().trailing(16, 0x03).bytes()});
  seeds.push_back({"no-whole-side", std::vector<std::uint8_t>(sound.begin(), sound.begin() + 100)});
  const auto fault = [&](const char *name, std::size_t offset, std::uint8_t value) {
    auto bytes = sound;
    bytes[offset] = value;
    seeds.push_back({name, bytes});
  };
  fault("bad-signature", 0, 0x00);
  fault("bad-count-block", FILE_AMOUNT_CODE_AT, 0x03);
  fault("bad-file-header", layout.entry_offset(0, 1), 0x05);
  fault("bad-data-block", layout.entry_offset(1, 0) + FILE_HEADER_BYTES, 0x05);
  fault("runs-into-next-side", FILE_COUNT_AT, 0xFF);
  // One file fills the side; the next header is the image's last 16 bytes.
  auto ends = ImageBuilder()
                  .side("END")
                  .file(0, "FULL", 0, SIDE_BYTES - SIDE_HEADER_BYTES - ENTRY_HEAD_BYTES)
                  .file_count(2)
                  .bytes();
  const auto entry = ImageBuilder::entry_bytes(FileDescription{});
  ends.insert(ends.end(), entry.begin(), entry.begin() + FILE_HEADER_BYTES);
  seeds.push_back({"ends-after-header", ends});
  return seeds;
}

}  // namespace tolvane::testing
