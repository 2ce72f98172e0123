// Every image the suite builds: the game whole and broken one check at a
// time, the shapes of published images and their near misses, the fuzzer's
// seeds and past findings, and the game cut at the lengths where the walk
// changes course.
#pragma once

#include <vector>

#include "published_shapes.h"

namespace tolvane::testing {

std::vector<Shape> every_shape();

}  // namespace tolvane::testing
