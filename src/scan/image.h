// One image checked: opened once, walked by tolvane's own walk with its
// diagnostics kept, judged by tolvane's outcome, its listing and its fixed
// copy written, and all of it returned as the image's verdict, for the
// report to tell. Nothing here writes to the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "common/exit_status.h"
#include "disk/layout.h"
#include "scan/notes.h"
#include "scan/outputs.h"
#include "scan/text.h"
#include "scan/verdict.h"
#include "scan/walk.h"

namespace tolvane {

// Where the walk of an image starts, and what it found there.
struct Span {
  Front front;         // what the image's first bytes say of a header
  std::int64_t start;  // where the walk begins: past a header walked over, or 0
  std::int64_t size;   // the bytes from there on, -1 when there is no image to measure
};

// Reads the front of the image of `image`, of `size` bytes (-1: no image);
// the walk begins past a header when `past_header` and there is one.
Span span_of(const ImageReader &image, std::int64_t size, bool past_header);

// What checking every image shares.
struct ImageCheck {
  std::FILE *discard = nullptr;  // the null device: takes the listings nobody keeps
  bool headered = false;         // -H: images walked past a header in front
  Outputs *outputs = nullptr;    // the trees of listings and copies
  bool keeps_sides = false;      // each image's sides and files kept as data
  Verdict verdict;               // the last image's
};

// Checks the image at `place` into `check.verdict`.
void check_image(ImageCheck &check, const ImagePlace &place);

// Gives back what the check holds.
void finish_image_check(ImageCheck &check);

}  // namespace tolvane
