// The operands and the folders below them, walked by descriptor: a folder is
// read from the handle it was opened as, a folder below it is opened from
// that handle without following a link, and an image is opened from its
// folder. The path text is kept for the lines alone, so no path's length
// bounds the walk, and a folder swapped for a link on the way leads nowhere.
#include "scan/tree.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/platform.h"
#include "disk/layout.h"
#include "scan/fixed.h"
#include "scan/notes.h"
#include "scan/system.h"

namespace tolvane {
namespace {

// True when `name` ends in ".fds", in any case.
bool has_image_name(const char *name) {
  const std::size_t length = std::strlen(name);
  if (length < 4) return false;
  const char *const end = name + length - 4;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return end[0] == '.' && lower(end[1]) == 'f' && lower(end[2]) == 'd' && lower(end[3]) == 's';
}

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

// Where an image's files go in the mirrored trees: the folder of each (null:
// none), the image's name there.
struct Places {
  MirrorFolder *listings;
  MirrorFolder *fixed;
};

// Walks the image open on `image` (null: it could not be opened), the one at
// the tree's path called `name` in its folder, with its files in the mirrored
// trees' folders `places`, and says what needs saying of it. The image is
// opened once: its walk, its listing, its notes and its copy all read that
// one open file.
void check_one(Tree &tree, std::FILE *image, Places places, const char *name) {
  const char *const path = tree.path.data;
  const Span span = span_of(image, tree.headered);
  ExitStatus status = EXIT_WRITE_ERROR;
  MirrorFile listing{};
  const bool listed =
      places.listings != nullptr && start_file(*tree.listings, tree.report, *places.listings, name,
                                               tree.path, tree.below_start, listing);
  if (listed) {
    status = walk_image(tree.checker, image, span, path, listing.file);
    // A listing that was not written whole tells nothing: the image is
    // walked again, from its start, for its verdict.
    if (status == EXIT_WRITE_ERROR && image != nullptr) std::rewind(image);
  }
  if (status == EXIT_WRITE_ERROR)
    status = walk_image(tree.checker, image, span, path, tree.checker.discard);
  unsigned cases = 0;
  if (status == EXIT_WRITE_ERROR) {
    trouble(tree.report, "cannot check '%s': the null device took no listing", path);
  } else {
    cases = judge_image(tree.checker, tree.report, image, span, path, status, true);
  }
  if (places.fixed != nullptr && image != nullptr && (cases & CASE_UNREADABLE) == 0)
    fix_image(tree, image, span, *places.fixed, name);
  // Only read: nothing is lost if closing fails. Closed before its listing
  // takes its place, which Windows refuses while the image is open under a
  // name the listing replaces (a hard link).
  if (image != nullptr) std::fclose(image);
  if (listed) keep_file(*tree.listings, tree.report, listing, tree.path, tree.below_start);
}

// True when `entries` hold a folder called `name` and ".txt": its listings'
// folder would take the path of `name`'s listing.
bool shares_listing(const FolderEntry *entries, std::size_t count, const char *name, Text &key) {
  cut(key, 0);
  append(key, name);
  append(key, ".txt");
  const FolderEntry wanted{key.data, true};
  const auto *const found = static_cast<const FolderEntry *>(
      std::bsearch(&wanted, entries, count, sizeof *entries, by_name));
  return found != nullptr && found->is_folder;
}

// The folder of a mirrored tree that stands for the folder `name` below
// `parent` (null: no tree), its path the scan's path so far.
MirrorFolder below(MirrorFolder *parent, const char *name, const Text &path) {
  return MirrorFolder{parent, name, path.length, MirrorFolder::UNMADE, nullptr};
}

// Checks the images in `folder`, the one at the tree's path, and in the
// folders below it, in the order of their names byte by byte, their files in
// the mirrored trees' folders `places`. A symbolic link to a folder is not
// followed, so no walk can loop or leave the tree.
void check_folder(Tree &tree, Folder *folder, Places places) {
  FolderEntry *entries = nullptr;
  std::size_t count = 0;
  const int error = read_folder(folder, &entries, &count);
  if (error != 0) {
    if (error == ENOMEM) out_of_memory();
    trouble(tree.report, "cannot read folder '%s': %s", tree.path.data, std::strerror(error));
    return;
  }
  // An empty folder has no array to sort.
  if (count > 1) std::qsort(entries, count, sizeof *entries, by_name);
  Text key;
  const std::size_t length = tree.path.length;
  for (std::size_t i = 0; i < count; ++i) {
    const char *const name = entries[i].name;
    enter(tree.path, name);
    if (entries[i].is_folder) {
      Folder *inner = nullptr;
      const int failed = open_folder_in(folder, name, &inner);
      if (failed != 0) {
        trouble(tree.report, "cannot read folder '%s': %s", tree.path.data, std::strerror(failed));
      } else {
        MirrorFolder listings = below(places.listings, name, tree.path);
        MirrorFolder fixed = below(places.fixed, name, tree.path);
        check_folder(tree, inner,
                     Places{places.listings != nullptr ? &listings : nullptr,
                            places.fixed != nullptr ? &fixed : nullptr});
        leave_mirror_folder(listings);
        leave_mirror_folder(fixed);
        close_folder(inner);
      }
    } else if (has_image_name(name)) {
      Places image = places;
      if (image.listings != nullptr && shares_listing(entries, count, name, key)) {
        trouble(tree.report, "'%s' and the folder '%s.txt' would share a listing", tree.path.data,
                tree.path.data);
        image.listings = nullptr;
      }
      check_one(tree, open_image_in(folder, name), image, name);
    }
    cut(tree.path, length);
  }
  release(key);
  free_folder_entries(entries, count);
}

}  // namespace

const char *last_name(const char *path) {
  const char *name = path;
  for (const char *c = path; *c != '\0'; ++c)
    if (is_path_separator(*c) || (PATH_SEPARATOR == '\\' && c == path + 1 && *c == ':'))
      name = c + 1;
  return name;
}

void check_operand(Tree &tree, const char *operand) {
  bool folder = false;
  const int error = is_folder(operand, &folder);
  if (error != 0) {
    trouble(tree.report, "cannot access '%s': %s", operand, std::strerror(error));
    return;
  }
  cut(tree.path, 0);
  append(tree.path, operand);
  const Places top{tree.listings != nullptr ? &tree.listings->top : nullptr,
                   tree.fixed != nullptr ? &tree.fixed->top : nullptr};
  if (!folder) {
    // An image named alone: its files are called by its own name.
    const char *const name = last_name(operand);
    tree.below_start = static_cast<std::size_t>(name - operand);
    check_one(tree, open_image(operand), top, name);
    return;
  }
  Folder *handle = nullptr;
  const int failed = open_folder(operand, &handle);
  if (failed != 0) {
    trouble(tree.report, "cannot read folder '%s': %s", operand, std::strerror(failed));
    return;
  }
  // Paths below the folder start after it and its separator.
  tree.below_start = tree.path.length + (ends_folder_part(tree.path) ? 0 : 1);
  check_folder(tree, handle, top);
  close_folder(handle);
}

}  // namespace tolvane
