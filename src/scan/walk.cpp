// The operands and the folders below them, walked as gnulib's fts walks a
// tree: a folder is read from the handle it was opened as, a folder below it
// is opened from that handle without following a link, and an image is
// handed over with its folder, never by its path. The path text is kept for
// the lines alone, so no path's length bounds the walk, and a folder swapped
// for a link on the way leads nowhere. At most FOLDERS_HELD folders stay
// open: past them the walk lets the upper ones go, and comes back up through
// each folder's "..", checked to be the very folder it left, so no limit on
// descriptors bounds the depth either.
#include "scan/walk.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "common/array.h"
#include "common/diagnostic.h"
#include "platform/platform.h"
#include "scan/names.h"

namespace tolvane {
namespace {

// Folder entries in the order of their names, byte by byte.
int by_name(const void *left, const void *right) {
  return std::strcmp(static_cast<const FolderEntry *>(left)->name,
                     static_cast<const FolderEntry *>(right)->name);
}

// True when a name joined to `path` needs no separator before it: the path
// ends in one, or (on Windows) is a drive alone, "D:", whose current folder
// it names.
bool ends_folder_part(const Text &path) {
  if (path.length == 0) return true;
  if (is_path_separator(path.data[path.length - 1])) return true;
  return PATH_SEPARATOR == '\\' && path.length == 2 && path.data[1] == ':';
}

// Adds `name` to the path, after a separator where one is needed.
void enter(Text &path, const char *name) {
  if (!ends_folder_part(path)) append(path, &PATH_SEPARATOR, 1);
  append(path, name);
}

// A folder on the way down: its names, the next one to take, and the folder
// itself while it is held.
struct Level {
  FolderEntry *entries;
  std::size_t count;
  std::size_t next;
  Folder *folder;  // null once let go: the walk comes back to it through ".."
  FileIdentity identity;
  std::size_t path_length;  // how much of the path names it
};

// The levels of one walk, the deepest last.
struct Levels {
  Level *levels = nullptr;
  std::size_t count = 0;
  std::size_t room = 0;
  std::size_t held = 0;  // how many of the deepest are held open
};

// Hands the caller the trouble about `path` that `format` says.
TOLVANE_PRINTF_LIKE(3, 4)
// NOLINTNEXTLINE(cert-dcl50-cpp): printf's arguments, checked by the format attribute
void tell_trouble(const WalkCalls &calls, const char *path, const char *format, ...) {
  Text message;
  std::va_list arguments;
  va_start(arguments, format);
  append_format(message, format, arguments);
  va_end(arguments);
  calls.trouble(calls.context, message.data, path);
  release(message);
}

// Hands the caller "cannot DOING 'PATH': REASON"; a folder that is not the
// one the walk left is "moved during the scan".
void say_trouble(const WalkCalls &calls, const char *doing, const char *path, int error) {
  tell_trouble(calls, path, "cannot %s '%s': %s", doing, path,
               error == FOLDER_MOVED ? "it was moved during the scan" : std::strerror(error));
}

// Reads and sorts the names of `folder`, the one at `path`, as the next
// level; false (said as trouble, the folder closed) when they cannot be read.
bool push_level(const WalkCalls &calls, Levels &walk, Folder *folder, const Text &path) {
  Level level{nullptr, 0, 0, folder, {0, 0}, path.length};
  int error = folder_identity(folder, &level.identity);
  if (error == 0) error = read_folder(folder, &level.entries, &level.count);
  if (error == 0 && !make_room_for(&walk.levels, &walk.room, walk.count, 1)) error = ENOMEM;
  if (error != 0) {
    if (error == ENOMEM) out_of_memory();
    say_trouble(calls, "read folder", path.data, error);
    close_folder(folder);
    return false;
  }
  // An empty folder has no array to sort.
  if (level.count > 1) std::qsort(level.entries, level.count, sizeof *level.entries, by_name);
  walk.levels[walk.count++] = level;
  // The upper folders are let go past the number held: the walk climbs back
  // to them through "..".
  if (++walk.held > FOLDERS_HELD) {
    Level &upper = walk.levels[walk.count - walk.held];
    close_folder(upper.folder);
    upper.folder = nullptr;
    --walk.held;
  }
  return true;
}

// Leaves the deepest level for the one above it, opening that one again
// from below when it was let go. False when it cannot be, or is no longer
// the folder the walk left (moved meanwhile): the walk cannot go on safely,
// and says so.
bool pop_level(const WalkCalls &calls, Levels &walk, Text &path) {
  Level &done = walk.levels[--walk.count];
  free_folder_entries(done.entries, done.count);
  bool back = true;
  if (walk.count > 0 && walk.levels[walk.count - 1].folder == nullptr) {
    Level &above = walk.levels[walk.count - 1];
    cut(path, above.path_length);
    const int error = climb_back(done.folder, above.identity, &above.folder);
    if (error != 0) say_trouble(calls, "go back up to folder", path.data, error);
    back = error == 0;
    if (back) ++walk.held;
  }
  close_folder(done.folder);
  --walk.held;
  return back;
}

// The level of `walk` that is the folder of `identity`, or null: a folder
// met again below itself (a bind mount's loop), as find finds it.
const Level *level_of(const Levels &walk, const FileIdentity &identity) {
  for (std::size_t i = 0; i < walk.count; ++i)
    if (same_identity(walk.levels[i].identity, identity)) return &walk.levels[i];
  return nullptr;
}

// Walks the archive `name` in `folder` (null: the operand `name`), at
// `path`, as a folder of its entries: each image among them, in the order of
// their paths name by name, is handed over with the archive, under the
// archive's path joined with its own as a folder's would be. An archive in
// it is an entry like any other, not opened. False when the caller stopped
// the walk.
bool walk_archive(const WalkCalls &calls, Folder *folder, const char *name, Text &path,
                  std::size_t below_start, std::size_t *found) {
  Text reason;
  Text stopped;
  const ArchiveEntry *entries = nullptr;
  std::size_t count = 0;
  Archive *const archive = open_archive(folder, name, &entries, &count, reason, stopped);
  if (archive == nullptr) {
    tell_trouble(calls, path.data, "cannot read archive '%s': %s", path.data, reason.data);
    release(reason);
    release(stopped);
    return true;
  }
  const std::size_t archive_length = path.length;
  bool going = true;
  for (std::size_t i = 0; going && i < count; ++i) {
    const ArchiveEntry &entry = entries[i];
    if (!is_image_entry(entry)) continue;
    ++*found;
    cut(path, archive_length);
    // Its names, each after the platform's separator.
    for (const char *part = entry.path;;) {
      const char *const end = std::strchr(part, '/');
      append(path, &PATH_SEPARATOR, 1);
      append(path, part, end != nullptr ? static_cast<std::size_t>(end - part) : std::strlen(part));
      if (end == nullptr) break;
      part = end + 1;
    }
    if (!entry.plain_path) {
      // Such a name would put its outputs outside their trees, or name
      // no file this system can make: unzip and bsdtar refuse it too.
      tell_trouble(calls, path.data,
                   "cannot check '%s': its name in the archive is no plain path within it",
                   path.data);
      continue;
    }
    ImagePlace place{nullptr,
                     path.data + path.length - std::strlen(entry_name(entry)),
                     nullptr,
                     path,
                     below_start,
                     nullptr,
                     0};
    place.archive = archive;
    place.entry = &entry;
    place.archive_entries = entries;
    place.archive_entry_count = count;
    going = calls.image(calls.context, place);
  }
  cut(path, archive_length);
  if (going && stopped.length > 0)
    tell_trouble(calls, path.data, "cannot read archive '%s' to its end: %s", path.data,
                 stopped.data);
  close_archive(archive);
  release(reason);
  release(stopped);
  return going;
}

// Walks the folder held as `top`, at `path`, and every folder below it. A
// symbolic link to a folder is not followed, so no walk can loop or leave
// the tree. False when the caller stopped the walk.
bool walk_folder(const WalkCalls &calls, Folder *top, Text &path, std::size_t below_start,
                 std::size_t *found) {
  Levels walk;
  bool going = true;
  push_level(calls, walk, top, path);
  while (going && walk.count > 0) {
    Level &level = walk.levels[walk.count - 1];
    if (level.next == level.count) {
      // The folders above that cannot be reached: the rest of this tree is left.
      if (!pop_level(calls, walk, path)) break;
      continue;
    }
    const FolderEntry &entry = level.entries[level.next++];
    cut(path, level.path_length);
    enter(path, entry.name);
    if (entry.is_folder) {
      Folder *inner = nullptr;
      const int failed = open_folder_in(level.folder, entry.name, &inner);
      FileIdentity identity{0, 0};
      if (failed != 0) {
        say_trouble(calls, "read folder", path.data, failed);
      } else if (folder_identity(inner, &identity) == 0 &&
                 calls.leaves_out(calls.context, identity)) {
        close_folder(inner);
      } else if (const Level *const again = level_of(walk, identity)) {
        // Told once, and not walked again.
        tell_trouble(calls, path.data, "folder '%s' is a loop: it is the folder '%.*s' above it",
                     path.data, static_cast<int>(again->path_length), path.data);
        close_folder(inner);
      } else {
        push_level(calls, walk, inner, path);
      }
    } else if (has_image_name(entry.name)) {
      ++*found;
      const ImagePlace place{level.folder, entry.name,    nullptr,    path,
                             below_start,  level.entries, level.count};
      going = calls.image(calls.context, place);
    } else if (has_archive_name(entry.name)) {
      going = walk_archive(calls, level.folder, entry.name, path, below_start, found);
    }
  }
  // A walk stopped, or left, lets every folder still on its way go.
  for (std::size_t i = walk.count; i > 0; --i) {
    Level &left = walk.levels[i - 1];
    free_folder_entries(left.entries, left.count);
    if (left.folder != nullptr) close_folder(left.folder);
  }
  std::free(walk.levels);
  return going;
}

}  // namespace

bool beside_folder(const ImagePlace &place, const char *name) {
  if (place.entry != nullptr) {
    // The folder of that name beside the entry in its archive.
    Text wanted;
    const char *const folder = place.entry->path;
    append(wanted, folder, static_cast<std::size_t>(entry_name(*place.entry) - folder));
    append(wanted, name);
    const bool found =
        archive_has_folder(place.archive_entries, place.archive_entry_count, wanted.data);
    release(wanted);
    return found;
  }
  const FolderEntry wanted{const_cast<char *>(name), true};
  const auto *const found = static_cast<const FolderEntry *>(
      std::bsearch(&wanted, place.siblings, place.sibling_count, sizeof wanted, by_name));
  return found != nullptr && found->is_folder;
}

bool walk_operand(const WalkCalls &calls, const char *operand, bool is_folder, Text &path,
                  std::size_t *found) {
  cut(path, 0);
  append(path, operand);
  // Paths below a folder or an archive start after it and its separator.
  const std::size_t below_start = path.length + (ends_folder_part(path) ? 0 : 1);
  if (!is_folder && has_archive_name(operand))
    return walk_archive(calls, nullptr, operand, path, below_start, found);
  if (!is_folder) {
    ++*found;
    // An image named alone: its outputs are called by its own name.
    const char *const name = last_name(operand);
    const ImagePlace place{nullptr, name, operand, path, static_cast<std::size_t>(name - operand),
                           nullptr, 0};
    return calls.image(calls.context, place);
  }
  Folder *top = nullptr;
  const int failed = open_folder(operand, &top);
  if (failed != 0) {
    say_trouble(calls, "read folder", operand, failed);
    return true;
  }
  return walk_folder(calls, top, path, below_start, found);
}

}  // namespace tolvane
