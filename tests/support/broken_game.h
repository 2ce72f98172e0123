// The two-side game's listing, and the bytes that break it one check at a
// time: one table for the walk in this process and for the built tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::testing {

// What the sound two-side game lists.
extern const std::string GAME_LISTING;

// One byte of the game set to `value`, and what a walk of it gives: the
// diagnostic's message, the status, and how many lines of GAME_LISTING stay
// before it (the failing side is not closed).
struct BrokenByte {
  const char *label;
  std::size_t offset;
  std::uint8_t value;
  const char *message;
  int status;
  std::size_t listed_lines;
};

// Every block check failed once or twice, on either side.
std::vector<BrokenByte> broken_game_bytes();

// The first `count` lines of `listing`.
std::string first_lines(const std::string &listing, std::size_t count);

}  // namespace tolvane::testing
