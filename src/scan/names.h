// What the scan reads in a name: whether it is an image's or an archive's,
// and the last name of a path.
#pragma once

namespace tolvane {

// True when `name` ends in ".fds", in any case: the name of an image.
bool has_image_name(const char *name);

// True when `name` ends in ".zip" or ".7z", in any case: an archive the scan
// reads as a folder of entries.
bool has_archive_name(const char *name);

// The name at the end of `path`: after its last separator (on Windows, also
// after a drive's colon).
const char *last_name(const char *path);

}  // namespace tolvane
