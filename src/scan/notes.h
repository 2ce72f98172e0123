// What tolvane-scan says of an image that needs attention, from its bytes:
// which of the usual cases it is, and what to do about it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "common/exit_status.h"

namespace tolvane {

// What the walk of one image gave, as far as the notes need it.
struct ImageOutcome {
  ExitStatus status;
  std::int64_t size;       // the image's size, -1 when it was not measured
  std::int64_t failed_at;  // where the bytes of the last diagnostic are, -1 for none
};

// Room for each note's words, and for every note that can apply at once: a
// header or the bytes past the last side, the licence-screen trick, a failed
// medium.
constexpr std::size_t NOTE_SIZE = 160;
constexpr std::size_t MAX_NOTES = 3;

struct Notes {
  std::size_t count;
  char text[MAX_NOTES][NOTE_SIZE];
  // When a read for a note failed: the system's reason, and where; 0 else.
  // The notes are then only those the outcome alone tells, since none may
  // be told from bytes that were not read.
  int read_error;
  std::int64_t read_error_at;
};

// The notes on the image open on `image` after its walk gave `outcome`, each
// one line without its line end, in a fixed order.
Notes find_notes(std::FILE *image, const ImageOutcome &outcome);

// The note of an image whose reading failed.
extern const char READING_FAILED_NOTE[];

}  // namespace tolvane
