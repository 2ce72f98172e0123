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

// What checking every image shares.
struct ImageCheck {
  std::FILE *discard = nullptr;    // the null device: takes the listings nobody keeps
  bool headered = false;           // -H: images walked past a header in front
  Outputs *outputs = nullptr;      // the trees of listings and copies
  bool keeps_sides = false;        // each image's sides and files kept as data
  Hasher *hasher = nullptr;        // each image hashed (--hashes, --dat), else null
  bool tells_hashes = false;       // --hashes
  Catalogue *catalogue = nullptr;  // each image identified in it (--dat), else null
  Verdict verdict;                 // the last image's
};

// Checks the image at `place` into `check.verdict`.
void check_image(ImageCheck &check, const ImagePlace &place);

// Gives back what the check holds.
void finish_image_check(ImageCheck &check);

}  // namespace tolvane
