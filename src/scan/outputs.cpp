// The trees the scan writes under folders the user names.
#include "scan/outputs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/array.h"
#include "platform/platform.h"
#include "scan/names.h"

namespace tolvane {
namespace {

const char *reason(int error) {
  // A link where a folder must go is never followed: say so in plain words.
  if (error == ELOOP) return "a symbolic link is there, not followed";
  return error == FOLDER_MOVED ? "it was moved during the scan" : std::strerror(error);
}

// FNV-1a over `length` bytes, from `hash`.
std::uint64_t hash_bytes(std::uint64_t hash, const char *bytes, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 0x100000001B3u;
  return hash;
}

// FNV-1a over a number's eight bytes, low first, from `hash`.
std::uint64_t hash_number(std::uint64_t hash, std::uint64_t number) {
  for (unsigned byte = 0; byte < 8; ++byte)
    hash = (hash ^ ((number >> (8 * byte)) & 0xFFu)) * 0x100000001B3u;
  return hash;
}
constexpr std::uint64_t HASH_START = 0xCBF29CE484222325u;

std::size_t slot_of(std::uint64_t hash, std::size_t room) {
  return static_cast<std::size_t>(hash ^ (hash >> 29u)) & (room - 1);
}

bool is_written(const WrittenNames &written, std::uint64_t hash) {
  if (written.room == 0) return false;
  for (std::size_t at = slot_of(hash, written.room); written.slots[at] != 0;
       at = (at + 1) & (written.room - 1))
    if (written.slots[at] == hash) return true;
  return false;
}

void add_written(WrittenNames &written, std::uint64_t hash) {
  if (is_written(written, hash)) return;
  if (4 * (written.count + 1) > 3 * written.room) {
    std::uint64_t *const old = written.slots;
    const std::size_t old_room = written.room;
    written.room = old_room == 0 ? 64 : 2 * old_room;
    // Zeroed: every slot free.
    written.slots = static_cast<std::uint64_t *>(std::calloc(written.room, sizeof(std::uint64_t)));
    if (written.slots == nullptr) out_of_memory();
    for (std::size_t i = 0; i < old_room; ++i) {
      if (old[i] == 0) continue;
      std::size_t at = slot_of(old[i], written.room);
      while (written.slots[at] != 0) at = (at + 1) & (written.room - 1);
      written.slots[at] = old[i];
    }
    std::free(old);
  }
  std::size_t at = slot_of(hash, written.room);
  while (written.slots[at] != 0) at = (at + 1) & (written.room - 1);
  written.slots[at] = hash;
  ++written.count;
}

// The two hashes an output is known by: its tree and its folded path below
// the tree's top (two spellings of one path on a file system blind to case),
// and its folder's identity and its folded name (one folder reached by two
// paths, as a bind mount makes it). 0 is kept for free slots.
struct NameHashes {
  std::uint64_t by_path;
  std::uint64_t by_folder;
};

std::uint64_t nonzero(std::uint64_t hash) { return hash == 0 ? 1 : hash; }

// Appends the folded `length` bytes of `name` to `folded`, when `tree`'s file
// system folds case; as they are when it does not.
void add_folded(const OutputTree &tree, Text &folded, const char *name, std::size_t length) {
  if (tree.folds_case) {
    fold_name(folded, name, length);
  } else {
    append(folded, name, length);
  }
}

NameHashes hashes_of(const OutputTree &tree, const FileIdentity &folder, Text &folded) {
  cut(folded, 0);
  add_folded(tree, folded, tree.name.data, tree.name.length);
  const std::uint64_t by_folder =
      hash_bytes(hash_number(hash_number(HASH_START, folder.device), folder.inode), folded.data,
                 folded.length);
  cut(folded, 0);
  add_folded(tree, folded, tree.below.data, tree.below.length);
  append(folded, "/", 1);
  add_folded(tree, folded, tree.name.data, tree.name.length);
  const std::uint64_t by_path =
      hash_bytes(hash_number(HASH_START, tree.number), folded.data, folded.length);
  return NameHashes{nonzero(by_path), nonzero(by_folder)};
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
bool lies_in(const char *below, std::size_t length, const char *folder, std::size_t folder_length) {
  if (folder_length == 0) return true;
  if (length < folder_length || std::memcmp(below, folder, folder_length) != 0) return false;
  return length == folder_length || is_path_separator(below[folder_length]);
}

// The folder `tree` is in: the deepest level, or the top.
Folder *current_folder(const OutputTree &tree) {
  return tree.level_count > 0 ? tree.levels[tree.level_count - 1].folder : tree.held_top;
}

// Marks the part of `tree` at the `length` bytes of `below` as failed,
// saying why once.
void fail_below(OutputTree &tree, const char *below, std::size_t length, const char *doing,
                int error, Text &messages) {
  tree.failed = true;
  cut(tree.failed_below, 0);
  append(tree.failed_below, below, length);
  add_message(messages, "cannot %s '%s': %s", doing, show_folder(tree, below, length),
              reason(error));
}

// Leaves the deepest level of `tree` for the one above it, climbing back to
// that one through ".." when it was let go, checked to be the very folder.
// False, said in `messages`, when it cannot be.
bool leave_level(OutputTree &tree, Text &messages) {
  OutputLevel &done = tree.levels[--tree.level_count];
  int error = 0;
  if (tree.level_count > 0 && tree.levels[tree.level_count - 1].folder == nullptr) {
    OutputLevel &above = tree.levels[tree.level_count - 1];
    error = climb_back(done.folder, above.identity, &above.folder);
    if (error == 0) ++tree.levels_held;
  }
  close_folder(done.folder);
  --tree.levels_held;
  if (error == 0) return true;
  const std::size_t length = tree.levels[tree.level_count - 1].below_length;
  // Nothing below the folder that cannot be reached again: the levels go.
  while (tree.level_count > 0) {
    OutputLevel &left = tree.levels[--tree.level_count];
    if (left.folder != nullptr) close_folder(left.folder);
  }
  tree.levels_held = 0;
  fail_below(tree, tree.below.data, length, "go back up to folder", error, messages);
  cut(tree.below, 0);
  return false;
}

// Makes and enters the folder `name` below the deepest level of `tree`,
// whose path below the top becomes the `length` bytes of `below`.
bool enter_level(OutputTree &tree, const char *below, std::size_t length, const char *name,
                 Text &messages) {
  Folder *inner = nullptr;
  FileIdentity identity{0, 0};
  int error = make_folder_in(current_folder(tree), name, &inner);
  if (error == 0) error = folder_identity(inner, &identity);
  if (error == 0 && !make_room_for(&tree.levels, &tree.level_room, tree.level_count, 1))
    out_of_memory();
  if (error != 0) {
    if (inner != nullptr) close_folder(inner);
    fail_below(tree, below, length, "make folder", error, messages);
    return false;
  }
  tree.levels[tree.level_count++] = OutputLevel{inner, identity, length};
  cut(tree.below, 0);
  append(tree.below, below, length);
  // Past the folders held, the upper ones are let go: the tree climbs back
  // to them through "..".
  if (++tree.levels_held > FOLDERS_HELD) {
    OutputLevel &upper = tree.levels[tree.level_count - tree.levels_held];
    close_folder(upper.folder);
    upper.folder = nullptr;
    --tree.levels_held;
  }
  return true;
}

// True when the file system of `folder` takes the name of the file `name`
// there in capitals for the same name: it is blind to case. Where it cannot
// tell, case is taken as folded, which refuses more and loses nothing.
bool folds_case_in(Folder *folder, const char *name) {
  char upper[TEMPORARY_NAME_SIZE];
  std::size_t i = 0;
  for (; i + 1 < sizeof upper && name[i] != '\0'; ++i)
    upper[i] = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
  upper[i] = '\0';
  FileIdentity identity{0, 0};
  bool is_folder = false;
  bool is_link = false;
  return identity_in(folder, upper, &identity, &is_folder, &is_link) != ENOENT;
}

void start_tree(OutputTree &tree, const char *top, const char *suffix, const char *what, bool text,
                unsigned number) {
  tree.top = top;
  tree.suffix = suffix;
  tree.what = what;
  tree.text = text;
  tree.number = number;
  bool is_folder = false;
  tree.top_known = identity_of_path(top, &tree.top_identity, &is_folder) == 0 && is_folder;
}

// Makes the top of `tree`, the folder the user named (links in its path
// followed, as mkdir -p makes it), opens it and holds it. False, said in
// `messages`, when it cannot be, or is the other tree's folder: the tree
// then takes no file.
bool open_top(OutputTree &tree, Text &messages) {
  tree.top_made = true;
  int error = make_folders(tree.top);
  if (error == 0) error = open_folder(tree.top, &tree.held_top);
  if (error == 0) error = folder_identity(tree.held_top, &tree.top_identity);
  if (error == 0) tree.top_known = true;
  const OutputTree *const other = tree.other;
  if (error == 0 && other != nullptr && other->held_top != nullptr &&
      same_identity(tree.top_identity, other->top_identity)) {
    // A listing and a copy could share a file.
    const bool listings = tree.suffix[0] != '\0';
    add_message(messages,
                "-o '%s' and --fixed '%s' name one folder: a listing and a copy could share a "
                "file",
                listings ? tree.top : other->top, listings ? other->top : tree.top);
    error = -1;
  } else if (error != 0) {
    add_message(messages, "cannot make folder '%s': %s", tree.top, reason(error));
  }
  if (error == 0) return true;
  if (tree.held_top != nullptr) close_folder(tree.held_top);
  tree.held_top = nullptr;
  tree.failed = true;
  cut(tree.failed_below, 0);
  append(tree.failed_below, "", 0);
  return false;
}

// Takes `tree` to its folder at the `length` bytes of `below`: up to the
// deepest folder it shares with the one the tree is in, then down, making
// the folders as needed. Null when it cannot be: said in `messages` the
// first time, and nothing goes below it after.
Folder *open_output_folder(OutputTree &tree, const char *below, std::size_t length,
                           Text &messages) {
  if (tree.failed && lies_in(below, length, tree.failed_below.data, tree.failed_below.length))
    return nullptr;
  if (!tree.top_made && !open_top(tree, messages)) return nullptr;
  while (tree.level_count > 0 &&
         !lies_in(below, length, tree.below.data, tree.levels[tree.level_count - 1].below_length)) {
    if (!leave_level(tree, messages) &&
        lies_in(below, length, tree.failed_below.data, tree.failed_below.length))
      return nullptr;
  }
  cut(tree.below, tree.level_count > 0 ? tree.levels[tree.level_count - 1].below_length : 0);
  std::size_t from = tree.level_count > 0 ? tree.levels[tree.level_count - 1].below_length + 1 : 0;
  while (from < length) {
    std::size_t end = from;
    while (end < length && !is_path_separator(below[end])) ++end;
    cut(tree.name, 0);
    append(tree.name, below + from, end - from);
    if (!enter_level(tree, below, end, tree.name.data, messages)) return nullptr;
    from = end + 1;
  }
  return current_folder(tree);
}

// Opens the file `name` of `folder`, a link not followed, for reading.
bool open_there(Folder *folder, const char *name, ImageFile &file) {
  FileIdentity identity{0, 0};
  bool is_folder = false;
  bool is_link = false;
  return identity_in(folder, name, &identity, &is_folder, &is_link) == 0 && !is_link &&
         !is_folder && open_image_in(folder, name, file);
}

// True when the files `left` and `right` in `folder` hold the same bytes.
bool same_bytes_in(Folder *folder, const char *left, const char *right) {
  static unsigned char left_room[16 * 1024];
  static unsigned char right_room[sizeof left_room];
  ImageFile one;
  ImageFile other;
  bool same = open_there(folder, left, one) && open_there(folder, right, other) && one.size >= 0 &&
              one.size == other.size;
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

// True when the file `name` of `folder` is a listing: empty (the listing of
// an image whose first side fails its check), or text that begins as every
// listing does, with a disk line. A link is none.
bool is_listing(Folder *folder, const char *name) {
  static const char DISK_LINE_START[] = "DISK '";
  constexpr std::size_t START_LENGTH = sizeof DISK_LINE_START - 1;
  ImageFile file;
  bool listing = false;
  if (open_there(folder, name, file) && file.size >= 0) {
    char start[START_LENGTH];
    int error = 0;
    const ImageReader reader = reader_of(file);
    listing = file.size == 0 ||
              (reader.read_at(reader.context, 0, start, START_LENGTH, &error) == START_LENGTH &&
               std::memcmp(start, DISK_LINE_START, START_LENGTH) == 0);
  }
  close_image(file);
  return listing;
}

// The name in `folder` that folds as `name` does, as `tree`'s file system
// compares names, into `found`: the output of this run that `name` would
// replace. False when none does.
bool find_alike(const OutputTree &tree, Folder *folder, const char *name, Text &found) {
  FolderEntry *entries = nullptr;
  std::size_t count = 0;
  if (read_folder(folder, &entries, &count) != 0) return false;
  Text wanted;
  Text other;
  add_folded(tree, wanted, name, std::strlen(name));
  bool alike = false;
  for (std::size_t i = 0; i < count && !alike; ++i) {
    cut(other, 0);
    add_folded(tree, other, entries[i].name, std::strlen(entries[i].name));
    alike = other.length == wanted.length &&
            (wanted.length == 0 || std::memcmp(other.data, wanted.data, wanted.length) == 0);
    if (alike) {
      cut(found, 0);
      append(found, entries[i].name);
    }
  }
  release(wanted);
  release(other);
  free_folder_entries(entries, count);
  return alike;
}

void finish_tree(OutputTree &tree) {
  for (std::size_t i = 0; i < tree.level_count; ++i)
    if (tree.levels[i].folder != nullptr) close_folder(tree.levels[i].folder);
  std::free(tree.levels);
  if (tree.held_top != nullptr) close_folder(tree.held_top);
  release(tree.below);
  release(tree.failed_below);
  release(tree.name);
  release(tree.shown);
}

// Names the file of `tree` for the image called `name`: the image's name
// and the tree's suffix.
void name_output(OutputTree &tree, const char *name) {
  cut(tree.name, 0);
  append(tree.name, name);
  append(tree.name, tree.suffix);
}

// Says that the output `shown` of `tree` was not put into place, and drops
// the new file.
bool refuse(const OutputTree &tree, OutputFile &file, const char *shown, const char *why,
            Text &messages) {
  drop_file(file);
  add_message(messages, "cannot write %s '%s': %s", tree.what, shown, why);
  return false;
}

// Puts the new file of `tree` into place under the tree's name, never over
// a file the scan did not write in this run, unless that is a listing of an
// earlier run or already holds the very bytes. False, said in `messages`,
// when the place is refused.
bool put_in_place(const Outputs &outputs, OutputTree &tree, OutputFile &file, const char *shown,
                  const FileIdentity *source, Text &messages) {
  const char *const name = tree.name.data;
  int error = rename_new_in(file.folder, file.file.name, name);
  FileIdentity there{0, 0};
  bool is_folder = false;
  bool is_link = false;
  if (error == EEXIST && identity_in(file.folder, name, &there, &is_folder, &is_link) == 0) {
    const NamedImage *named = nullptr;
    for (std::size_t i = 0; i < outputs.named.count && named == nullptr; ++i)
      if (same_identity(outputs.named.images[i].identity, there)) named = &outputs.named.images[i];
    const bool listing = tree.suffix[0] != '\0';
    if (is_folder) {
      error = EISDIR;
    } else if (source != nullptr && same_identity(there, *source)) {
      // A listing in the place of another name of its own image: the image
      // keeps its own name. A copy there would be the image itself.
      if (!listing) return refuse(tree, file, shown, "it is the image itself", messages);
      error = rename_in(file.folder, file.file.name, name);
    } else if (named != nullptr) {
      Text why;
      append_formatted(why, "it would replace the image '%s'",
                       outputs.named.paths.data + named->path_at);
      refuse(tree, file, shown, why.data, messages);
      release(why);
      return false;
    } else if (is_link) {
      return refuse(tree, file, shown, "a symbolic link is there, left as it is", messages);
    } else if (same_bytes_in(file.folder, file.file.name, name)) {
      // The output of an earlier run, the very bytes: it stays as this one.
      drop_file(file);
      return true;
    } else if (listing && is_listing(file.folder, name)) {
      // The listing of an earlier run gives way to this one.
      error = rename_in(file.folder, file.file.name, name);
    } else {
      return refuse(tree, file, shown,
                    listing ? "a file that is no listing is there, left as it is"
                            : "a file of other bytes is there, left as it is",
                    messages);
    }
  }
  if (error != 0) return refuse(tree, file, shown, std::strerror(error), messages);
  new_file_settled(file.file);
  return true;
}

// Remembers an image named as an operand, at `path`: no output replaces it.
void remember_named_image(Outputs &outputs, const FileIdentity &identity, const char *path) {
  NamedImages &named = outputs.named;
  if (!make_room_for(&named.images, &named.room, named.count, 1)) out_of_memory();
  named.images[named.count++] = NamedImage{identity, named.paths.length};
  append(named.paths, path);
  append(named.paths, "", 1);
}

}  // namespace

void fold_name(Text &folded, const char *name, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte >= 'A' && byte <= 'Z') {
      const char lower = static_cast<char>(byte - 'A' + 'a');
      append(folded, &lower, 1);
      continue;
    }
    const auto next = i + 1 < length ? static_cast<unsigned char>(name[i + 1]) : 0u;
    if (byte < 0xC2 || byte > 0xDF || (next & 0xC0u) != 0x80) {
      append(folded, name + i, 1);
      continue;
    }
    // A letter of two bytes in UTF-8, U+0080 to U+07FF: its lower case.
    unsigned code = ((byte & 0x1Fu) << 6u) | (next & 0x3Fu);
    const bool even = code % 2 == 0;
    if ((code >= 0xC0 && code <= 0xDE && code != 0xD7) || (code >= 0x391 && code <= 0x3AB) ||
        (code >= 0x410 && code <= 0x42F)) {
      code += 0x20;
    } else if (code >= 0x400 && code <= 0x40F) {
      code += 0x50;
    } else if (code == 0x178) {
      code = 0xFF;
    } else if ((even && ((code >= 0x100 && code <= 0x12F) || (code >= 0x132 && code <= 0x137) ||
                         (code >= 0x14A && code <= 0x177) || (code >= 0x460 && code <= 0x481) ||
                         (code >= 0x48A && code <= 0x4BF) || (code >= 0x4D0 && code <= 0x4FF))) ||
               (!even && ((code >= 0x139 && code <= 0x148) || (code >= 0x179 && code <= 0x17E)))) {
      code += 1;
    }
    const char encoded[2] = {static_cast<char>(0xC0u | (code >> 6u)),
                             static_cast<char>(0x80u | (code & 0x3Fu))};
    append(folded, encoded, 2);
    ++i;
  }
}

void start_outputs(Outputs &outputs, const char *listings, const char *copies) {
  if (listings != nullptr) start_tree(outputs.listings, listings, ".txt", "listing", true, 1);
  if (copies != nullptr) start_tree(outputs.copies, copies, "", "copy", false, 2);
  if (listings != nullptr && copies != nullptr) {
    outputs.listings.other = &outputs.copies;
    outputs.copies.other = &outputs.listings;
  }
}

void finish_outputs(Outputs &outputs) {
  finish_tree(outputs.listings);
  finish_tree(outputs.copies);
  std::free(outputs.named.images);
  release(outputs.named.paths);
  std::free(outputs.written.slots);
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

bool start_output(OutputTree &tree, const ImagePlace &place, OutputFile &file, Text &messages) {
  const Text &path = place.path;
  const std::size_t below_start = place.below_start;
  const char *const name = place.name;
  name_output(tree, name);
  if ((place.folder != nullptr || place.entry != nullptr) && tree.suffix[0] != '\0' &&
      beside_folder(place, tree.name.data)) {
    // Its listing would take the path of that folder's listings.
    add_message(messages, "'%s' and the folder '%s%s' would share a listing", path.data, path.data,
                tree.suffix);
    return false;
  }
  // The image's folder below the operand: its path less its name and the
  // separator before it.
  std::size_t folder_end = path.length - std::strlen(name);
  if (folder_end > below_start) --folder_end;
  if (folder_end < below_start) folder_end = below_start;
  Folder *const folder =
      open_output_folder(tree, path.data + below_start, folder_end - below_start, messages);
  if (folder == nullptr) return false;
  // The folders' names took its room on the way.
  name_output(tree, name);
  file.folder = folder;
  const int error = create_new_file_in(folder, tree.text, file.file);
  if (error != 0) {
    add_message(messages, "cannot write %s '%s': %s", tree.what,
                shown_file(tree, path, below_start), std::strerror(error));
    return false;
  }
  // The tree's first file tells how its file system compares names.
  if (!tree.probed) {
    tree.probed = true;
    tree.folds_case = folds_case_in(folder, file.file.name);
  }
  return true;
}

bool keep_output(Outputs &outputs, OutputTree &tree, OutputFile &file, const Text &path,
                 std::size_t below_start, const FileIdentity *source, Text &messages) {
  // The reason of a failed write or close.
  const int unwritten = close_new_file(file.file);
  Text shown;
  append(shown, shown_file(tree, path, below_start));
  bool kept = false;
  if (unwritten != 0) {
    refuse(tree, file, shown.data, std::strerror(unwritten), messages);
  } else {
    // The folder the file went into: the deepest level, or the top.
    const FileIdentity folder =
        tree.level_count > 0 ? tree.levels[tree.level_count - 1].identity : tree.top_identity;
    const NameHashes hashes = hashes_of(tree, folder, tree.shown);
    Text other;
    if ((is_written(outputs.written, hashes.by_path) ||
         is_written(outputs.written, hashes.by_folder)) &&
        find_alike(tree, file.folder, tree.name.data, other)) {
      // An output of this run is there, under a name this file system
      // takes for the same.
      Text why;
      append_formatted(why, "it would replace the %s '%s%c%s' written in this run", tree.what,
                       show_folder(tree, tree.below.data, tree.below.length), PATH_SEPARATOR,
                       other.data);
      refuse(tree, file, shown.data, why.data, messages);
      release(why);
    } else {
      kept = put_in_place(outputs, tree, file, shown.data, source, messages);
    }
    if (kept) {
      add_written(outputs.written, hashes.by_path);
      add_written(outputs.written, hashes.by_folder);
    }
    release(other);
  }
  release(shown);
  return kept;
}

void drop_file(OutputFile &file) {
  if (file.file.descriptor >= 0) close_new_file(file.file);
  remove_in(file.folder, file.file.name);
  new_file_settled(file.file);
}

void make_whole(Text &whole, const char *path) {
  cut(whole, 0);
  append(whole, "", 0);
  // A path from the root keeps its first separator; on Windows, a drive's
  // letter and colon stay in front.
  std::size_t kept = 0;
  if (PATH_SEPARATOR == '\\' && path[0] != '\0' && path[1] == ':') {
    append(whole, path, 2);
    path += 2;
    kept = 2;
  }
  if (is_path_separator(*path)) {
    append(whole, &PATH_SEPARATOR, 1);
    kept = whole.length;
  }
  std::size_t names = 0;  // names kept after `kept`, to which ".." can go back
  while (*path != '\0') {
    while (is_path_separator(*path)) ++path;
    const char *end = path;
    while (*end != '\0' && !is_path_separator(*end)) ++end;
    const auto length = static_cast<std::size_t>(end - path);
    if (length == 0 || (length == 1 && path[0] == '.')) {
      // Nothing, or this folder: no name.
    } else if (length == 2 && path[0] == '.' && path[1] == '.' && names > 0) {
      std::size_t back = whole.length;
      while (back > kept && !is_path_separator(whole.data[back - 1])) --back;
      cut(whole, back > kept ? back - 1 : kept);
      --names;
    } else {
      if (whole.length > kept) append(whole, &PATH_SEPARATOR, 1);
      append(whole, path, length);
      if (length == 2 && path[0] == '.' && path[1] == '.') {
        kept = whole.length;  // "..": above the folder it starts in
      } else {
        ++names;
      }
    }
    path = end;
  }
}

bool plan_outputs(Outputs &outputs, const char *listings, const char *copies, char *const *operands,
                  int count, Text &refused) {
  if (listings != nullptr && copies != nullptr) {
    // One folder for both, as cp refuses to copy a folder into itself: by
    // their names made whole, before either is there, and by what they are.
    FileIdentity listings_identity{0, 0};
    FileIdentity copies_identity{0, 0};
    bool is_folder = false;
    Text output;
    Text fixed;
    make_whole(output, listings);
    make_whole(fixed, copies);
    const bool same_name = std::strcmp(output.data, fixed.data) == 0;
    release(output);
    release(fixed);
    const bool same =
        same_name || (identity_of_path(listings, &listings_identity, &is_folder) == 0 &&
                      identity_of_path(copies, &copies_identity, &is_folder) == 0 &&
                      same_identity(listings_identity, copies_identity));
    if (same) {
      add_message(refused,
                  "-o '%s' and --fixed '%s' name one folder: a listing and a copy could "
                  "share a file",
                  listings, copies);
      return false;
    }
  }
  for (int i = 0; i < count; ++i) {
    const char *const operand = operands[i];
    FileIdentity identity{0, 0};
    bool folder = false;
    const bool there = identity_of_path(operand, &identity, &folder) == 0;
    // An image named: no output takes its place, under any of its names.
    if (there && !folder) remember_named_image(outputs, identity, operand);
    if (count < 2) break;
    if (there && folder) {
      add_message(refused, "with -o or --fixed, a folder must be named alone: '%s'", operand);
      return false;
    }
    for (int j = 0; j < i; ++j) {
      if (std::strcmp(last_name(operand), last_name(operands[j])) == 0) {
        add_message(refused, "with -o or --fixed, '%s' and '%s' would share a file", operands[j],
                    operand);
        return false;
      }
    }
  }
  start_outputs(outputs, listings, copies);
  return true;
}

}  // namespace tolvane
