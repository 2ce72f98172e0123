// What tolvane-scan says of an image that needs attention, from its bytes:
// which of the usual cases it is, and what to do about it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "common/exit_status.h"
#include "platform/platform.h"
#include "scan/catalogue.h"
#include "scan/hashes.h"
#include "scan/verdict.h"

namespace tolvane {

// The common header in front of published images: "FDS" and 0x1A, the number
// of sides, then zeros, 16 bytes in all.
constexpr std::int64_t HEADER_SIZE = 16;

// What the first bytes of an image say of a header in front.
struct Front {
  bool headered;   // it begins with "FDS" and 0x1A
  int sides;       // then the side count the header gives
  int read_error;  // the system's reason when reading them failed, else 0
};

// Reads the first bytes of the image of `image`, of `size` bytes (none when
// there is no image, or `size` is below a header's).
Front read_front(const ImageReader &image, std::int64_t size);

// Where the walk of an image starts, and what it found there.
struct Span {
  Front front;         // what the image's first bytes say of a header
  std::int64_t start;  // where the walk begins: past a header walked over, or 0
  std::int64_t size;   // the bytes from there on, -1 when there is no image to measure
};

// The span of an image of `size` bytes (-1: no image) whose front is
// `front`: past its header when `past_header` and it has one, else all of
// it. The one place of the arithmetic past a header.
Span span_from(const Front &front, std::int64_t size, bool past_header);

// Reads the front of the image of `image`, of `size` bytes (-1: no image),
// and gives its span, as span_from() does.
Span span_of(const ImageReader &image, std::int64_t size, bool past_header);

// What the walk of one image gave, as far as the notes need it.
struct ImageOutcome {
  ExitStatus status;
  std::int64_t size;       // the bytes walked, -1 when there was nothing to measure
  std::int64_t start;      // where they begin in the file: past a header walked over, or 0
  std::int64_t failed_at;  // where the bytes of the last diagnostic are (from `start`), -1 for none
};

// The notes on the image of `image`, whose front is `front`, after its walk
// gave `outcome`, each one line without its line end, in a fixed order.
Notes find_notes(const ImageReader &image, const Front &front, const ImageOutcome &outcome);

// Tells whether the `size` bytes from `start` of the image of `image`
// end in a side cut short (past the last whole side, a side's start, not
// bytes appended) into `cut`. Returns 0, or the system's reason when the
// bytes that tell could not be read.
int ends_in_cut_side(const ImageReader &image, std::int64_t start, std::int64_t size, bool *cut);

// Adds the notes the catalogue tells of an image hashed to `hashes`, which
// `identity` says it is: none of its games; its disk, without the header in
// front (a copy by --fixed is the catalogue's file, or not when `padded`,
// its last side cut short); under another name.
void add_catalogue_notes(Notes &notes, const Catalogue &catalogue, const Identity &identity,
                         const ImageHashes &hashes, bool padded);

// What the notes on a header in front and on a side cut short offer as the
// cure, at their ends.
extern const char HEADER_CURE[];
extern const char CUT_CURE[];

// The note of an image whose reading failed.
extern const char READING_FAILED_NOTE[];
// The note on an archive's entry that cannot be read as the archive holds it.
extern const char ARCHIVE_FAILED_NOTE[];

}  // namespace tolvane
