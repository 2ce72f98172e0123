// The one growable array of the programs: a block of memory that doubles as
// it fills, for the scan's texts and the names of a folder alike.
#pragma once

#include <cstddef>

namespace tolvane {

// Makes `*data`, a block of `*room` bytes (null and 0 at first), hold at
// least `needed` bytes: the block itself when it is large enough, else one
// twice as large (or more, until it fits) with its bytes moved. False when
// memory runs out, the block then as it was.
bool make_room(void **data, std::size_t *room, std::size_t needed);

// make_room() for an array of `T`, `count` of them there, with room for
// `more`: its room counted in elements.
template <typename T>
bool make_room_for(T **data, std::size_t *room, std::size_t count, std::size_t more) {
  if (count + more <= *room) return true;
  if (more > static_cast<std::size_t>(-1) / sizeof(T) - count) return false;
  void *block = *data;
  std::size_t bytes = *room * sizeof(T);
  if (!make_room(&block, &bytes, (count + more) * sizeof(T))) return false;
  *data = static_cast<T *>(block);
  *room = bytes / sizeof(T);
  return true;
}

}  // namespace tolvane
