// The fixed copy of an image, its whole job: whether one is due, its bytes
// (its sides without the header in front, padded with zeros to whole sides
// when its last side is cut short), and what the image's notes may promise
// of it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/new_files.h"
#include "platform/platform.h"
#include "scan/notes.h"

namespace tolvane {

// What a copy holds: the `size` bytes from `start` of its image, then, when
// `pad`, zeros up to a whole number of sides; and whether one is due at all.
struct CopyPlan {
  std::int64_t start;
  std::int64_t size;
  bool pad;  // its last side is cut short
  bool due;  // it has a header in front, or its last side cut short
};

// Plans the copy of the image of `image`, walked over `span`: its bytes
// past a header, whether the walk went past it or not. Returns 0, or the
// system's reason when the bytes that tell could not be read.
int plan_copy(const ImageReader &image, const Span &span, CopyPlan &plan);

// Writes the copy `plan` says to the new file `out`. Returns 0;
// IMAGE_CHANGED when the image ended early; or the system's error number
// when reading it failed. A failed write is kept in `out`.
int write_fixed_copy(const ImageReader &image, const CopyPlan &plan, NewFile &out);

// Rewrites the notes whose cure is --fixed for an image whose fixed copy
// still needs attention: they say so instead of promising the cure.
void deny_cure(Notes &notes);

// What a message says of a copy that `write_fixed_copy` failed to write.
const char *copy_failure(int error);

}  // namespace tolvane
