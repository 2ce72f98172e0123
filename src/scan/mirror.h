// A tree mirrored under a folder the user names: the listings' under -o, the
// fixed copies' under --fixed. A folder for each folder of images, made when
// its first file is written; each file written new and renamed into place, so
// that a file or a link already there is replaced as a name and never written
// through; nothing written outside the tree.
#pragma once

#include <cstddef>
#include <cstdio>

#include "common/text.h"
#include "scan/report.h"
#include "scan/system.h"

namespace tolvane {

// A folder of the mirrored tree, standing for a folder of images. It is made
// (and held open) when the first file in it is written, with the folders
// above it: a folder of no image gets none. One that cannot be made is
// reported once, and takes no file.
struct MirrorFolder {
  MirrorFolder *parent;     // null for the tree's own folder, the one named
  const char *name;         // its name in the parent's folder
  std::size_t path_length;  // how much of the scan's path names its folder of images (0: the top)
  enum { UNMADE, MADE, FAILED } state;
  Folder *folder;  // held while MADE
};

struct Mirror {
  const char *output;  // the folder named, as named
  const char *suffix;  // after an image's name in a file's name: ".txt", or none
  const char *what;    // what messages call a file: "listing", "copy"
  bool text;           // written as a text stream (standard output's line ends)
  MirrorFolder top;    // the folder named, made with the folders above it as needed
  Text name;           // a file's name, the image's and the suffix
  Text shown;          // what a message calls a file or a folder of them
};

void start_mirror(Mirror &mirror, const char *output, const char *suffix, const char *what,
                  bool text);
void finish_mirror(Mirror &mirror);

// Closes a folder of the mirror when the walk leaves its folder of images.
void leave_mirror_folder(MirrorFolder &folder);

// A file of the mirror being written.
struct MirrorFile {
  std::FILE *file;
  Folder *folder;
  char temporary[TEMPORARY_NAME_SIZE];
};

// Starts the file of the image `name` in `folder`, `path` being the image's
// path and `below_start` where its path below the operand starts: a new file
// in the folder, which is made first. False, reported as trouble, when it
// cannot be.
bool start_file(Mirror &mirror, Report &report, MirrorFolder &folder, const char *name,
                const Text &path, std::size_t below_start, MirrorFile &file);

// Closes the file and renames it into place as the image's name and the
// suffix (`path` and `below_start` as start_file() had them). False,
// reported as trouble, when any of it was lost or the rename failed: the new
// file then goes, and whatever stood at its name stays as it was.
bool keep_file(Mirror &mirror, Report &report, MirrorFile &file, const Text &path,
               std::size_t below_start);

// Drops the file unkept: it goes, and whatever stood at its name stays.
void drop_file(MirrorFile &file);

// What messages call the file of the image at `path`: the folder named, the
// image's path below the operand, and the suffix. Valid until the next call.
const char *shown_file(Mirror &mirror, const Text &path, std::size_t below_start);

}  // namespace tolvane
