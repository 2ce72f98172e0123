// The operands and the folders below them, walked by descriptor: each folder
// read and its names sorted, each image handed to the caller with the folder
// it is opened from; a zip or 7z archive walked as a folder of its entries,
// each image among them handed over with the archive. The walk only finds;
// it reads no image and writes nothing.
#pragma once

#include <cstddef>

#include "platform/folders.h"
#include "scan/archives.h"
#include "scan/text.h"

namespace tolvane {

// An image the walk found, for the caller to check.
struct ImagePlace {
  Folder *folder;           // the folder it is opened from; null for an operand
  const char *name;         // its name there (an operand: the operand's last name)
  const char *operand;      // the operand that names it, opened by path when `folder` is null
  const Text &path;         // the operand joined with its path below it: what lines call it
  std::size_t below_start;  // where its path below the operand starts in `path`
  // The names beside it in its folder, sorted byte by byte (none for an operand).
  const FolderEntry *siblings;
  std::size_t sibling_count;
  // An archive's entry: the archive it is read from, the entry, and every
  // entry of the archive, sorted (none for a file).
  Archive *archive = nullptr;
  const ArchiveEntry *entry = nullptr;
  const ArchiveEntry *archive_entries = nullptr;
  std::size_t archive_entry_count = 0;
};

// True when the folder of `place` holds a folder called `name`.
bool beside_folder(const ImagePlace &place, const char *name);

// What the walk tells its caller, who alone says anything to the user.
struct WalkCalls {
  void *context;
  // Checks one image; false stops the walk (nothing can be said any more).
  bool (*image)(void *context, const ImagePlace &place);
  // The walk's own trouble, in words, and the path of the folder it is
  // about: one it could not read or climb back out of, or a loop.
  void (*trouble)(void *context, const char *message, const char *path);
  // True for a folder the walk leaves out, as find -prune does: an output folder.
  bool (*leaves_out)(void *context, const FileIdentity &folder);
};

// Walks what `operand` names: the images in a folder and the folders below
// it, in the order of their names byte by byte, the images in an archive in
// the same order, or the image itself. `is_folder` says whether it is a
// folder. `path` is the walk's room for the paths it makes; `*found` counts
// the images found. False when the caller stopped the walk.
bool walk_operand(const WalkCalls &calls, const char *operand, bool is_folder, Text &path,
                  std::size_t *found);

}  // namespace tolvane
