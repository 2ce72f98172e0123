// The one growable array of the programs.
#include "common/array.h"

#include <cstdlib>

namespace tolvane {

bool make_room(void **data, std::size_t *room, std::size_t needed) {
  if (needed <= *room) return true;
  std::size_t grown = *room == 0 ? 256 : *room;
  while (grown < needed) {
    if (grown > static_cast<std::size_t>(-1) / 2) return false;
    grown *= 2;
  }
  void *const block = std::realloc(*data, grown);
  if (block == nullptr) return false;
  *data = block;
  *room = grown;
  return true;
}

}  // namespace tolvane
