// The trees the scan writes under folders the user names: the listings'
// under -o, the fixed copies' under --fixed. Each tree's top is made and
// opened once, at the start, and held; each folder below it is made and
// opened from its parent's descriptor, never looked up again by a path, so
// that a folder swapped for a link, or a mount met later, changes nothing.
// Each file is written new and put into place by a rename that cannot
// replace. A file the scan did not write in this run is never replaced,
// unless it is a listing of an earlier run (for a listing) or already holds
// the very bytes (for a copy); two outputs of one run are told apart by their
// names as the output folder's file system compares them. Nothing is
// written outside the trees, and nothing is said: each failure comes back as
// a message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/folders.h"
#include "platform/new_files.h"
#include "scan/text.h"
#include "scan/walk.h"

namespace tolvane {

// The images named as operands, by identity, with their paths: no output
// takes the place of one under any of its names.
struct NamedImage {
  FileIdentity identity;
  std::size_t path_at;  // where its path starts in `NamedImages::paths`
};
struct NamedImages {
  NamedImage *images = nullptr;
  std::size_t count = 0;
  std::size_t room = 0;
  Text paths;  // each ended by a NUL
};

// The outputs written in this run, as hashes of their folded names: a few
// bytes each, whatever their paths. Open addressing, at most 3/4 full;
// 0 marks a free slot.
struct WrittenNames {
  std::uint64_t *slots = nullptr;
  std::size_t room = 0;  // a power of two
  std::size_t count = 0;
};

// A folder of a tree below its top, while the tree is in it or below it.
struct OutputLevel {
  Folder *folder;  // null once let go: the tree climbs back to it through ".."
  FileIdentity identity;
  std::size_t below_length;  // how much of the tree's `below` names it
};

// One tree of outputs.
struct OutputTree {
  const char *top = nullptr;    // the folder named, as named; null when none was
  const char *suffix = "";      // after an image's name in a file's name: ".txt", or none
  const char *what = "";        // what messages call a file: "listing", "copy"
  bool text = false;            // written as a text stream (standard output's line ends)
  unsigned number = 0;          // which tree, in the hashes of its names
  OutputTree *other = nullptr;  // the other tree, which may not be this one's folder
  // The top, made and opened when the first file goes into the tree, then
  // held to the end of the run.
  bool top_made = false;
  Folder *held_top = nullptr;
  bool top_known = false;  // its identity is known: it is there
  FileIdentity top_identity{0, 0};
  // Its file system takes "A" and "a" for one name: learnt from its first
  // file, looked for under its name in capitals.
  bool probed = false;
  bool folds_case = true;
  // The folders from the top down to the one the last file went into, and
  // its path below the top.
  OutputLevel *levels = nullptr;
  std::size_t level_count = 0;
  std::size_t level_room = 0;
  std::size_t levels_held = 0;  // how many of the deepest are held open
  Text below;
  // A folder that could not be made, said once: nothing goes below it (the
  // whole tree when `failed_below` is empty).
  bool failed = false;
  Text failed_below;
  Text name;   // a file's name, the image's and the suffix
  Text shown;  // what a message calls a file or a folder of them
};

struct Outputs {
  OutputTree listings;
  OutputTree copies;
  NamedImages named;
  WrittenNames written;
};

// The plan of the outputs, made from the options before anything is
// written: under -o (`listings`) or --fixed (`copies`), no two images may
// share a listing or a copy, and no listing a copy: the two folders
// distinct (by their names made whole, and by what they are where they are
// there already), one folder alone among the `count` operands, or image
// files of distinct names. Says why in `refused` when they would not stay
// apart; else remembers each image named, which no output may replace, and
// sets the trees up (start_outputs).
bool plan_outputs(Outputs &outputs, const char *listings, const char *copies, char *const *operands,
                  int count, Text &refused);

// The path made whole as far as its words tell, without asking the system:
// "." names dropped, "name/.." dropped with its name, repeated and trailing
// separators dropped. Two paths whose whole forms are one name one folder.
void make_whole(Text &whole, const char *path);

// Sets the trees up: `listings` and `copies` are the folders named (null for
// none). Looks up each that is there already, so that the walk leaves it
// out. Each top is made as mkdir -p makes it when its first file is written,
// opened and held from then on; one that turns out to be the other tree's
// folder takes no file.
void start_outputs(Outputs &outputs, const char *listings, const char *copies);
void finish_outputs(Outputs &outputs);

// True when `folder` is the top of one of the output trees: the walk leaves it out.
bool is_output_folder(const Outputs &outputs, const FileIdentity &folder);

// A file being written.
struct OutputFile {
  NewFile file;    // its text goes to `file.text`; a copy's bytes through write_new_file()
  Folder *folder;  // the tree's folder it goes into
};

// Starts the file of the image at `place`: a new file in its folder of
// `tree`, which is made first. False when it cannot be, or when the image's
// listing would take the path of a folder's listings beside it (x.fds and
// the folder x.fds.txt), with the reason added to `messages` (none when its
// folder's failure was told before).
bool start_output(OutputTree &tree, const ImagePlace &place, OutputFile &file, Text &messages);

// Closes the file and puts it into place as the image's name and the
// suffix. What is there already stays, and the new file goes, unless it is
// a listing of an earlier run (replaced by the new listing), holds the very
// bytes of the new file (kept as the output), or is another name of the
// image `source` itself (replaced by its listing; a copy is refused). False,
// with the reason added to `messages`, when any of it was lost or the place
// is refused.
bool keep_output(Outputs &outputs, OutputTree &tree, OutputFile &file, const Text &path,
                 std::size_t below_start, const FileIdentity *source, Text &messages);

// Drops the file unkept: it goes, and whatever stood at its name stays.
void drop_file(OutputFile &file);

// What messages call the file of the image at `path` in `tree`: the folder
// named, the image's path below the operand, and the suffix. Valid until the
// tree's next call.
const char *shown_file(OutputTree &tree, const Text &path, std::size_t below_start);

// Folds a name as a file system blind to case compares it: ASCII letters, and
// the letters of Latin-1, Latin Extended-A, Greek and Cyrillic, in lower
// case. Exposed for the tests.
void fold_name(Text &folded, const char *name, std::size_t length);

}  // namespace tolvane
