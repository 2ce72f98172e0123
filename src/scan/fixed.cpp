// The fixed copy of an image: without its header, padded with zeros to whole
// sides when its last side is cut short, written under --fixed's folder and
// checked as any image.
#include "scan/fixed.h"

#include <cerrno>
#include <cstring>

#include "common/platform.h"
#include "disk/layout.h"
#include "scan/notes.h"
#include "scan/system.h"

namespace tolvane {
namespace {

// Static room for copying an image, and zeros to pad it with: no stack frame
// holds them.
unsigned char copy_room[64 * 1024];
const unsigned char ZEROS[4096] = {};

// Writes the span of the image open on `image` to `out`, then zeros to whole
// sides when its last side is cut short (a side's start is there, not bytes
// appended). False when a read failed; a failed write shows in `out`.
bool copy_fixed(std::FILE *image, const Span &span, bool cut, std::FILE *out) {
  if (seek_to(image, span.start, SEEK_SET) != 0) return false;
  for (std::int64_t left = span.size; left > 0;) {
    const std::size_t wanted = left < static_cast<std::int64_t>(sizeof copy_room)
                                   ? static_cast<std::size_t>(left)
                                   : sizeof copy_room;
    if (std::fread(copy_room, 1, wanted, image) != wanted) return false;
    std::fwrite(copy_room, 1, wanted, out);
    left -= static_cast<std::int64_t>(wanted);
  }
  if (cut) {
    for (std::int64_t left = SIDE_SIZE - span.size % SIDE_SIZE; left > 0;) {
      const std::size_t size = left < static_cast<std::int64_t>(sizeof ZEROS)
                                   ? static_cast<std::size_t>(left)
                                   : sizeof ZEROS;
      std::fwrite(ZEROS, 1, size, out);
      left -= static_cast<std::int64_t>(size);
    }
  }
  return true;
}

}  // namespace

void fix_image(Tree &tree, std::FILE *image, const Span &span, MirrorFolder &folder,
               const char *name) {
  Span rest = span;
  if (span.front.headered && span.start == 0) {
    rest.start = HEADER_SIZE;
    rest.size = span.size - HEADER_SIZE;
  }
  Mirror &fixed = *tree.fixed;
  bool cut = false;
  const int unread = ends_in_cut_side(image, rest.start, rest.size, &cut);
  if (unread != 0) {
    trouble(tree.report, "cannot write copy '%s': reading the image failed: %s",
            shown_file(fixed, tree.path, tree.below_start), std::strerror(unread));
    return;
  }
  if (!span.front.headered && !cut) return;
  MirrorFile copy{};
  if (!start_file(fixed, tree.report, folder, name, tree.path, tree.below_start, copy)) return;
  if (is_same_file(image, copy.folder, name)) {
    drop_file(copy);
    trouble(tree.report, "cannot write copy '%s': it is the image itself",
            shown_file(fixed, tree.path, tree.below_start));
    return;
  }
  errno = 0;
  if (!copy_fixed(image, rest, cut, copy.file)) {
    const int error = errno != 0 ? errno : EIO;
    drop_file(copy);
    trouble(tree.report, "cannot write copy '%s': reading the image failed: %s",
            shown_file(fixed, tree.path, tree.below_start), std::strerror(error));
    return;
  }
  if (!keep_file(fixed, tree.report, copy, tree.path, tree.below_start)) return;
  // The copy is checked as any image is, under its own path, and not counted.
  Text shown;
  append(shown, shown_file(fixed, tree.path, tree.below_start));
  std::FILE *const made = open_image_in(folder.folder, name);
  const Span whole = span_of(made, false);
  const ExitStatus status = walk_image(tree.checker, made, whole, shown.data, tree.checker.discard);
  if (status == EXIT_WRITE_ERROR) {
    trouble(tree.report, "cannot check '%s': the null device took no listing", shown.data);
  } else {
    judge_image(tree.checker, tree.report, made, whole, shown.data, status, false);
  }
  if (made != nullptr) std::fclose(made);
  release(shown);
}

}  // namespace tolvane
