// The operands and the folders below them: each folder held open and read,
// its names sorted, each image opened from its folder, never by its path.
#pragma once

#include <cstddef>

#include "common/text.h"
#include "scan/check.h"
#include "scan/mirror.h"
#include "scan/report.h"

namespace tolvane {

struct Tree {
  Report &report;
  Checker &checker;
  bool headered;     // -H: images walked past a header in front
  Mirror *listings;  // -o's tree, null without it
  Mirror *fixed;     // --fixed's tree, null without it
  // The image or folder at hand, the operand first: for the lines only.
  Text path;
  std::size_t below_start;  // where its path below the operand starts
};

// Checks what `operand` names: the images in a folder and the folders below
// it, or the image itself.
void check_operand(Tree &tree, const char *operand);

// The name at the end of `path`: after its last separator (on Windows, also
// after a drive's colon).
const char *last_name(const char *path);

}  // namespace tolvane
