// The fixed copy of an image: without its header, padded with zeros to whole
// sides when its last side is cut short.
#pragma once

#include <cstdio>

#include "scan/check.h"
#include "scan/mirror.h"
#include "scan/tree.h"

namespace tolvane {

// Makes the fixed copy of the image open on `image`, walked over `span`,
// called `name` in its folder (the tree's path names it), in `folder` of
// --fixed's tree, when it has a header in front or its last side cut short;
// then checks the copy, its lines said under its own path, uncounted. Never
// over the image itself; a copy that cannot be made whole is trouble, and
// none is left.
void fix_image(Tree &tree, std::FILE *image, const Span &span, MirrorFolder &folder,
               const char *name);

}  // namespace tolvane
