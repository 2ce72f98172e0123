// The trees the scan writes under folders the user names.
#include "scan/outputs.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/array.h"
#include "common/platform.h"
#include "scan/walk.h"

namespace tolvane {
namespace {

std::size_t slot_of(const FileIdentity &identity, std::size_t room) {
  std::uint64_t mixed = identity.inode * 0x9E3779B97F4A7C15u ^ identity.device;
  mixed ^= mixed >> 29u;
  return static_cast<std::size_t>(mixed) & (room - 1);
}

void place(KnownFiles &known, const Known &entry) {
  std::size_t at = slot_of(entry.identity, known.room);
  while (known.slots[at].path_end != 0) at = (at + 1) & (known.room - 1);
  known.slots[at] = entry;
}

const char *reason(int error) {
  // A link where a folder must go is never followed: say so in plain words.
  return error == ELOOP ? "a symbolic link is there, not followed" : std::strerror(error);
}

// What messages call the folder of `tree` whose path below its top is the
// `length` bytes of `below`.
const char *show_folder(OutputTree &tree, const char *below, std::size_t length) {
  cut(tree.shown, 0);
  append(tree.shown, tree.top);
  if (length > 0) {
    append(tree.shown, &PATH_SEPARATOR, 1);
    append(tree.shown, below, length);
  }
  return tree.shown.data;
}

// True when the `length` bytes of `below` are `folder` or lie below it.
bool lies_in(const char *below, std::size_t length, const Text &folder) {
  if (folder.length == 0) return true;
  if (length < folder.length || std::memcmp(below, folder.data, folder.length) != 0) return false;
  return length == folder.length || is_path_separator(below[folder.length]);
}

void let_go(OutputTree &tree) {
  if (tree.held != nullptr) close_folder(tree.held);
  tree.held = nullptr;
  tree.held_inside = -1;
}

void start_tree(OutputTree &tree, const char *top, const char *suffix, const char *what,
                KnownKind kind, bool text) {
  tree.top = top;
  tree.suffix = suffix;
  tree.what = what;
  tree.kind = kind;
  tree.text = text;
  bool is_folder = false;
  tree.top_known = identity_of_path(top, &tree.top_identity, &is_folder) == 0 && is_folder;
}

void finish_tree(OutputTree &tree) {
  let_go(tree);
  release(tree.held_below);
  release(tree.failed_below);
  release(tree.name);
  release(tree.shown);
}

// Opens the folder of `tree` at the `length` bytes of `below`, making it and
// the folders above it as needed, and holds it. Null when it cannot be: said
// in `messages` the first time, and nothing goes below it after.
Folder *open_output_folder(OutputTree &tree, const char *below, std::size_t length,
                           Text &messages) {
  if (tree.failed && lies_in(below, length, tree.failed_below)) return nullptr;
  if (tree.held != nullptr && tree.held_below.length == length &&
      std::memcmp(tree.held_below.data, below, length) == 0)
    return tree.held;
  Folder *at = nullptr;
  std::size_t from = 0;
  if (tree.held != nullptr && tree.held_below.length < length &&
      lies_in(below, length, tree.held_below)) {
    // Further down from the folder held: only the folders below it are opened.
    at = tree.held;
    tree.held = nullptr;
    from = tree.held_below.length == 0 ? 0 : tree.held_below.length + 1;
  } else {
    let_go(tree);
    int error = 0;
    if (!tree.top_made) {
      // The folder the user named, links in its path followed, as mkdir -p makes it.
      tree.top_made = true;
      error = make_folders(tree.top);
    }
    if (error == 0) error = open_folder(tree.top, &at);
    if (error == 0 && !tree.top_known)
      tree.top_known = folder_identity(at, &tree.top_identity) == 0;
    if (error != 0) {
      tree.failed = true;
      cut(tree.failed_below, 0);
      add_message(messages, "cannot make folder '%s': %s", tree.top, reason(error));
      return nullptr;
    }
  }
  while (from < length) {
    std::size_t end = from;
    while (end < length && !is_path_separator(below[end])) ++end;
    cut(tree.name, 0);
    append(tree.name, below + from, end - from);
    Folder *inner = nullptr;
    const int error = make_folder_in(at, tree.name.data, &inner);
    close_folder(at);
    if (error != 0) {
      tree.failed = true;
      cut(tree.failed_below, 0);
      append(tree.failed_below, below, end);
      add_message(messages, "cannot make folder '%s': %s", show_folder(tree, below, end),
                  reason(error));
      return nullptr;
    }
    at = inner;
    from = end + 1;
  }
  tree.held = at;
  tree.held_inside = -1;
  cut(tree.held_below, 0);
  append(tree.held_below, below, length);
  return at;
}

// True when the folder `tree` holds lies in the folder scanned: climbed
// through "..", once a folder. An output folder in it is no exception: what
// is there may be an image the user keeps.
bool held_lies_in_collection(Outputs &outputs, OutputTree &tree) {
  if (tree.held_inside >= 0) return tree.held_inside == 1;
  tree.held_inside = 0;
  if (!outputs.collection_known) return false;
  Folder *at = tree.held;
  FileIdentity identity{0, 0};
  bool known = folder_identity(at, &identity) == 0;
  // Deep enough for any tree a system can hold; the root is its own "..".
  for (int level = 0; known && level < 4096; ++level) {
    if (same_identity(identity, outputs.collection)) {
      tree.held_inside = 1;
      break;
    }
    Folder *up = nullptr;
    FileIdentity above{0, 0};
    known = open_parent(at, &up) == 0 && folder_identity(up, &above) == 0;
    if (at != tree.held) close_folder(at);
    at = up;
    if (known && same_identity(above, identity)) break;
    identity = above;
  }
  if (at != nullptr && at != tree.held) close_folder(at);
  return tree.held_inside == 1;
}

// True when the files `left` and `right` in `folder` hold the same bytes.
bool same_bytes_in(Folder *folder, const char *left, const char *right) {
  static unsigned char left_room[16 * 1024];
  static unsigned char right_room[sizeof left_room];
  ImageFile one;
  ImageFile other;
  bool same = open_image_in(folder, left, one) && open_image_in(folder, right, other) &&
              one.size >= 0 && one.size == other.size;
  const ImageReader one_reader = reader_of(one);
  const ImageReader other_reader = reader_of(other);
  for (std::int64_t at = 0; same && at < one.size;) {
    const std::int64_t left_bytes = one.size - at;
    const std::size_t wanted = left_bytes < static_cast<std::int64_t>(sizeof left_room)
                                   ? static_cast<std::size_t>(left_bytes)
                                   : sizeof left_room;
    int error = 0;
    same = one_reader.read_at(one_reader.context, at, left_room, wanted, &error) == wanted &&
           other_reader.read_at(other_reader.context, at, right_room, wanted, &error) == wanted &&
           std::memcmp(left_room, right_room, wanted) == 0;
    at += static_cast<std::int64_t>(wanted);
  }
  close_image(one);
  close_image(other);
  return same;
}

}  // namespace

void remember(KnownFiles &known, const FileIdentity &identity, const char *path, KnownKind kind) {
  // Kept at most half full.
  if (2 * (known.count + 1) > known.room) {
    Known *const old = known.slots;
    const std::size_t old_room = known.room;
    const std::size_t room = old_room == 0 ? 64 : 2 * old_room;
    // Zeroed: every slot free.
    known.slots = static_cast<Known *>(std::calloc(room, sizeof(Known)));
    if (known.slots == nullptr) out_of_memory();
    known.room = room;
    for (std::size_t i = 0; i < old_room; ++i)
      if (old[i].path_end != 0) place(known, old[i]);
    std::free(old);
  }
  const std::size_t path_at = known.paths.length;
  append(known.paths, path);
  append(known.paths, "", 1);
  place(known, Known{identity, path_at, known.paths.length, kind});
  ++known.count;
}

const Known *find_known(const KnownFiles &known, const FileIdentity &identity) {
  if (known.room == 0) return nullptr;
  for (std::size_t at = slot_of(identity, known.room); known.slots[at].path_end != 0;
       at = (at + 1) & (known.room - 1))
    if (same_identity(known.slots[at].identity, identity)) return &known.slots[at];
  return nullptr;
}

void start_outputs(Outputs &outputs, const char *listings, const char *copies) {
  if (listings != nullptr)
    start_tree(outputs.listings, listings, ".txt", "listing", KNOWN_LISTING, true);
  if (copies != nullptr) start_tree(outputs.copies, copies, "", "copy", KNOWN_COPY, false);
}

void finish_outputs(Outputs &outputs) {
  finish_tree(outputs.listings);
  finish_tree(outputs.copies);
  std::free(outputs.known.slots);
  release(outputs.known.paths);
}

bool is_output_folder(const Outputs &outputs, const FileIdentity &folder) {
  const OutputTree *const trees[] = {&outputs.listings, &outputs.copies};
  for (const OutputTree *tree : trees)
    if (tree->top != nullptr && tree->top_known && same_identity(tree->top_identity, folder))
      return true;
  return false;
}

const char *shown_file(OutputTree &tree, const Text &path, std::size_t below_start) {
  show_folder(tree, path.data + below_start, path.length - below_start);
  append(tree.shown, tree.suffix);
  return tree.shown.data;
}

bool start_output(Outputs & /*outputs*/, OutputTree &tree, const Text &path,
                  std::size_t below_start, const char *name, OutputFile &file, Text &messages) {
  // The image's folder below the operand: its path less its name and the
  // separator before it.
  std::size_t folder_end = path.length - std::strlen(name);
  if (folder_end > below_start) --folder_end;
  if (folder_end < below_start) folder_end = below_start;
  Folder *const folder =
      open_output_folder(tree, path.data + below_start, folder_end - below_start, messages);
  if (folder == nullptr) return false;
  cut(tree.name, 0);
  append(tree.name, name);
  append(tree.name, tree.suffix);
  file.folder = folder;
  const int error = create_new_file_in(folder, tree.text, file.file);
  if (error != 0) {
    add_message(messages, "cannot write %s '%s': %s", tree.what,
                shown_file(tree, path, below_start), std::strerror(error));
    return false;
  }
  return true;
}

bool keep_output(Outputs &outputs, OutputTree &tree, OutputFile &file, const Text &path,
                 std::size_t below_start, const FileIdentity *source, Text &messages) {
  // The reason of a failed write or close, or else of the rename.
  const int unwritten = close_new_file(file.file);
  const bool lost = unwritten != 0;
  const char *const shown = shown_file(tree, path, below_start);
  int error = lost ? unwritten : rename_new_in(file.folder, file.file.name, tree.name.data);
  FileIdentity there{0, 0};
  bool there_is_folder = false;
  if (!lost && error != 0 &&
      identity_in(file.folder, tree.name.data, &there, &there_is_folder) == 0) {
    // Something is there: replaced only when it is neither an image the scan
    // checks nor a file it wrote itself.
    const Known *const known = find_known(outputs.known, there);
    if (there_is_folder) {
      error = EISDIR;
    } else if (source != nullptr && same_identity(there, *source)) {
      if (tree.kind == KNOWN_COPY) {
        remove_in(file.folder, file.file.name);
        add_message(messages, "cannot write copy '%s': it is the image itself", shown);
        return false;
      }
      // A listing in the place of another name of its own image: the image
      // keeps its own name.
      error = rename_in(file.folder, file.file.name, tree.name.data);
    } else if (known != nullptr) {
      remove_in(file.folder, file.file.name);
      const char *const other = outputs.known.paths.data + known->path_at;
      if (known->kind == KNOWN_IMAGE) {
        add_message(messages, "cannot write %s '%s': it would replace the image '%s'", tree.what,
                    shown, other);
      } else {
        add_message(messages,
                    "cannot write %s '%s': it would replace the %s '%s' written in this run",
                    tree.what, shown, known->kind == KNOWN_LISTING ? "listing" : "copy", other);
      }
      return false;
    } else if (tree.kind == KNOWN_COPY && has_image_name(tree.name.data) &&
               held_lies_in_collection(outputs, tree)) {
      // An image below the folder scanned: left as it is. One that holds the
      // copy's very bytes already (the copy of an earlier run) is the copy.
      const bool same = same_bytes_in(file.folder, file.file.name, tree.name.data);
      remove_in(file.folder, file.file.name);
      if (same) {
        remember(outputs.known, there, shown, tree.kind);
        return true;
      }
      add_message(messages,
                  "cannot write copy '%s': it would replace an image below the folder scanned",
                  shown);
      return false;
    } else {
      error = rename_in(file.folder, file.file.name, tree.name.data);
    }
  } else if (!lost && error != 0) {
    // Nothing there after all (a system that cannot refuse to replace).
    error = rename_in(file.folder, file.file.name, tree.name.data);
  }
  if (error == 0) {
    remember(outputs.known, file.file.identity, shown, tree.kind);
    return true;
  }
  // A file cut short, or one that cannot take its place, is none.
  remove_in(file.folder, file.file.name);
  add_message(messages, "cannot write %s '%s': %s", tree.what, shown, std::strerror(error));
  return false;
}

void drop_file(OutputFile &file) {
  close_new_file(file.file);
  remove_in(file.folder, file.file.name);
}

}  // namespace tolvane
