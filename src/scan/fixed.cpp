// The fixed copy of an image.
#include "scan/fixed.h"

#include <cstdio>
#include <cstring>

#include "disk/layout.h"

namespace tolvane {
namespace {

// Static room for copying an image, and zeros to pad it with: no stack frame
// holds them.
unsigned char copy_room[64 * 1024];
const unsigned char ZEROS[4096] = {};

// Replaces the `cure` at the end of `note`, when it ends so, with `instead`.
void swap_ending(char (&note)[NOTE_SIZE], const char *cure, const char *instead) {
  const std::size_t length = std::strlen(note);
  const std::size_t cure_length = std::strlen(cure);
  if (length < cure_length || std::strcmp(note + length - cure_length, cure) != 0) return;
  std::snprintf(note + length - cure_length, NOTE_SIZE - (length - cure_length), "%s", instead);
}

}  // namespace

int plan_copy(const ImageReader &image, const Span &span, CopyPlan &plan) {
  const Span past = span_from(span.front, span.start + span.size, true);
  plan = CopyPlan{past.start, past.size, false, false};
  const int unread = ends_in_cut_side(image, past.start, past.size, &plan.pad);
  plan.due = unread == 0 && (span.front.headered || plan.pad);
  return unread;
}

int write_fixed_copy(const ImageReader &image, const CopyPlan &plan, NewFile &out) {
  const std::int64_t size = plan.size;
  for (std::int64_t at = plan.start, left = size; left > 0;) {
    const std::size_t wanted = left < static_cast<std::int64_t>(sizeof copy_room)
                                   ? static_cast<std::size_t>(left)
                                   : sizeof copy_room;
    int error = 0;
    if (image.read_at(image.context, at, copy_room, wanted, &error) != wanted)
      return error != 0 ? error : IMAGE_CHANGED;
    at += static_cast<std::int64_t>(wanted);
    write_new_file(out, copy_room, wanted);
    left -= static_cast<std::int64_t>(wanted);
  }
  if (plan.pad) {
    // A side's start is there, not bytes appended: the rest of that side.
    for (std::int64_t left = SIDE_SIZE - size % SIDE_SIZE; left > 0;) {
      const std::size_t chunk = left < static_cast<std::int64_t>(sizeof ZEROS)
                                    ? static_cast<std::size_t>(left)
                                    : sizeof ZEROS;
      write_new_file(out, ZEROS, chunk);
      left -= static_cast<std::int64_t>(chunk);
    }
  }
  return 0;
}

void deny_cure(Notes &notes) {
  for (std::size_t i = 0; i < notes.count; ++i) {
    swap_ending(notes.text[i], HEADER_CURE, ", and its copy without it still needs attention");
    swap_ending(notes.text[i], CUT_CURE,
                ": its copy padded with zeros to whole sides still needs attention");
  }
}

const char *copy_failure(int error) {
  return error == IMAGE_CHANGED ? "the image changed during the copy" : read_failure_reason(error);
}

}  // namespace tolvane
