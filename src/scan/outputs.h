// The trees the scan writes under folders the user names: the listings'
// under -o, the fixed copies' under --fixed. A folder for each folder of
// images, made when its first file is written and opened only then; each
// file written new and renamed into place, so that a file or a link already
// there is replaced as a name and never written through, and never over an
// image the scan checks or a file it wrote itself in the same run (told by
// identity, whatever the case of the names). Nothing is written outside the
// trees, and nothing is said: each failure comes back as a message.
#pragma once

#include <cstddef>
#include <cstdio>

#include "common/folders.h"
#include "scan/text.h"

namespace tolvane {

// Files known by identity: the images named as operands, and each file the
// scan wrote in this run, with what lines call it.
enum KnownKind { KNOWN_IMAGE, KNOWN_LISTING, KNOWN_COPY };
struct Known {
  FileIdentity identity;
  std::size_t path_at;   // where its path starts in the paths' text
  std::size_t path_end;  // where it ends there, its NUL passed; 0 for a free slot
  KnownKind kind;
};
struct KnownFiles {
  Known *slots = nullptr;  // open addressing; `room` a power of two
  std::size_t room = 0;
  std::size_t count = 0;
  Text paths;  // each ended by a NUL
};

void remember(KnownFiles &known, const FileIdentity &identity, const char *path, KnownKind kind);
// The file of `identity`, null when it is none known.
const Known *find_known(const KnownFiles &known, const FileIdentity &identity);

// One tree of outputs.
struct OutputTree {
  const char *top = nullptr;  // the folder named, as named; null when none was
  const char *suffix = "";    // after an image's name in a file's name: ".txt", or none
  const char *what = "";      // what messages call a file: "listing", "copy"
  KnownKind kind = KNOWN_LISTING;
  bool text = false;       // written as a text stream (standard output's line ends)
  bool top_made = false;   // made as mkdir -p makes it, once
  bool top_known = false;  // its identity is known: it is there
  FileIdentity top_identity{0, 0};
  // The folder the last file went into, held until the next goes elsewhere,
  // and its path below the top.
  Folder *held = nullptr;
  Text held_below;
  int held_inside = -1;  // whether it lies in the tree scanned: -1 not yet known
  // A folder that could not be made, said once: nothing goes below it.
  bool failed = false;
  Text failed_below;
  Text name;   // a file's name, the image's and the suffix
  Text shown;  // what a message calls a file or a folder of them
};

struct Outputs {
  OutputTree listings;
  OutputTree copies;
  KnownFiles known;
  // The folder named as the one operand, when one is: a copy never replaces
  // an image below it.
  bool collection_known = false;
  FileIdentity collection{0, 0};
};

// Sets the trees up: `listings` and `copies` are the folders named (null for
// none). Looks up each that is there already, so that the walk leaves it out.
void start_outputs(Outputs &outputs, const char *listings, const char *copies);
void finish_outputs(Outputs &outputs);

// True when `folder` is one of the output trees' folders: the walk leaves it out.
bool is_output_folder(const Outputs &outputs, const FileIdentity &folder);

// A file being written.
struct OutputFile {
  NewFile file;    // its text goes to `file.text`; a copy's bytes through write_new_file()
  Folder *folder;  // the tree's held folder it goes into
};

// Starts the file of the image called `name`, at `path` whose part below the
// operand starts at `below_start`: a new file in its folder of `tree`, which
// is made first. False when it cannot be, with the reason added to
// `messages` (none when its folder's failure was told before).
bool start_output(Outputs &outputs, OutputTree &tree, const Text &path, std::size_t below_start,
                  const char *name, OutputFile &file, Text &messages);

// Closes the file and renames it into place as the image's name and the
// suffix, unless what is there is the image `source` itself (a copy), an
// image named as an operand, a file written in this run, or (a copy) an
// image below the folder scanned. False, with the reason added to
// `messages`, when any of it was lost, the place is refused or the rename
// failed: the new file then goes, and whatever stood at its name stays.
bool keep_output(Outputs &outputs, OutputTree &tree, OutputFile &file, const Text &path,
                 std::size_t below_start, const FileIdentity *source, Text &messages);

// Drops the file unkept: it goes, and whatever stood at its name stays.
void drop_file(OutputFile &file);

// What messages call the file of the image at `path` in `tree`: the folder
// named, the image's path below the operand, and the suffix. Valid until the
// tree's next call.
const char *shown_file(OutputTree &tree, const Text &path, std::size_t below_start);

}  // namespace tolvane
