// The fuzzer's seed images, written by the fixture builder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::testing {

struct Seed {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// Sound images of one and two sides, and each fault of the walk once.
std::vector<Seed> fuzz_seeds();

}  // namespace tolvane::testing
