// A tree mirrored under a folder the user names.
#include "scan/mirror.h"

#include <cerrno>
#include <cstring>

#include "common/platform.h"

namespace tolvane {
namespace {

// What messages call the folder of the mirror that stands for the first
// `path_length` bytes of `path`.
void show_folder(Mirror &mirror, const Text &path, std::size_t below_start,
                 std::size_t path_length) {
  cut(mirror.shown, 0);
  append(mirror.shown, mirror.output);
  if (path_length > below_start) {
    append(mirror.shown, &PATH_SEPARATOR, 1);
    append(mirror.shown, path.data + below_start, path_length - below_start);
  }
}

const char *reason(int error) {
  // A link where a folder must go is never followed: say so in plain words.
  return error == ELOOP ? "a symbolic link is there, not followed" : std::strerror(error);
}

// Makes `folder` and the folders above it, once; false when it cannot be
// (reported the first time).
bool make_mirror_folder(Mirror &mirror, Report &report, MirrorFolder &folder, const Text &path,
                        std::size_t below_start) {
  if (folder.state != MirrorFolder::UNMADE) return folder.state == MirrorFolder::MADE;
  folder.state = MirrorFolder::FAILED;
  int error = 0;
  if (folder.parent == nullptr) {
    // The folder the user named, links in its path followed, as mkdir -p makes it.
    error = make_folders(mirror.output);
    if (error == 0) error = open_folder(mirror.output, &folder.folder);
  } else {
    if (!make_mirror_folder(mirror, report, *folder.parent, path, below_start)) return false;
    error = make_folder_in(folder.parent->folder, folder.name, &folder.folder);
  }
  if (error != 0) {
    show_folder(mirror, path, below_start, folder.path_length);
    trouble(report, "cannot make folder '%s': %s", mirror.shown.data, reason(error));
    return false;
  }
  folder.state = MirrorFolder::MADE;
  return true;
}

}  // namespace

void start_mirror(Mirror &mirror, const char *output, const char *suffix, const char *what,
                  bool text) {
  mirror.output = output;
  mirror.suffix = suffix;
  mirror.what = what;
  mirror.text = text;
  mirror.top = MirrorFolder{nullptr, nullptr, 0, MirrorFolder::UNMADE, nullptr};
}

void finish_mirror(Mirror &mirror) {
  leave_mirror_folder(mirror.top);
  release(mirror.name);
  release(mirror.shown);
}

void leave_mirror_folder(MirrorFolder &folder) {
  if (folder.state == MirrorFolder::MADE) close_folder(folder.folder);
  folder.state = MirrorFolder::UNMADE;
}

const char *shown_file(Mirror &mirror, const Text &path, std::size_t below_start) {
  show_folder(mirror, path, below_start, path.length);
  append(mirror.shown, mirror.suffix);
  return mirror.shown.data;
}

bool start_file(Mirror &mirror, Report &report, MirrorFolder &folder, const char *name,
                const Text &path, std::size_t below_start, MirrorFile &file) {
  if (!make_mirror_folder(mirror, report, folder, path, below_start)) return false;
  cut(mirror.name, 0);
  append(mirror.name, name);
  append(mirror.name, mirror.suffix);
  file.folder = folder.folder;
  errno = 0;
  file.file = create_new_file_in(folder.folder, file.temporary, mirror.text);
  if (file.file == nullptr) {
    const int error = errno != 0 ? errno : EIO;
    trouble(report, "cannot write %s '%s': %s", mirror.what, shown_file(mirror, path, below_start),
            std::strerror(error));
    return false;
  }
  return true;
}

bool keep_file(Mirror &mirror, Report &report, MirrorFile &file, const Text &path,
               std::size_t below_start) {
  // The reason of a failed write, or else of a failed close, or else of the rename.
  const bool lost = std::ferror(file.file) != 0;
  int error = lost ? errno : 0;
  errno = 0;
  const bool closed = std::fclose(file.file) == 0;
  if (!closed && error == 0) error = errno;
  if (lost || !closed) {
    if (error == 0) error = EIO;
  } else {
    error = rename_in(file.folder, file.temporary, mirror.name.data);
  }
  if (error == 0) return true;
  // A file cut short, or one that cannot take its place, is none.
  remove_in(file.folder, file.temporary);
  trouble(report, "cannot write %s '%s': %s", mirror.what, shown_file(mirror, path, below_start),
          std::strerror(error));
  return false;
}

void drop_file(MirrorFile &file) {
  std::fclose(file.file);
  remove_in(file.folder, file.temporary);
}

}  // namespace tolvane
