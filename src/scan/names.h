// What the scan reads in a name: whether it is an image's, and the last name
// of a path.
#pragma once

namespace tolvane {

// True when `name` ends in ".fds", in any case: the name of an image.
bool has_image_name(const char *name);

// The name at the end of `path`: after its last separator (on Windows, also
// after a drive's colon).
const char *last_name(const char *path);

}  // namespace tolvane
