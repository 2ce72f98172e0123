// One image checked: opened once, walked by tolvane's own walk with its
// diagnostics kept, judged by tolvane's outcome, its listing and its fixed
// copy written, and all of it returned as the image's verdict, for the
// report to tell. Nothing here writes to the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "common/exit_status.h"
#include "disk/layout.h"
#include "scan/notes.h"
#include "scan/outputs.h"
#include "scan/text.h"
#include "scan/walk.h"

namespace tolvane {

// Where the walk of an image starts, and what it found there.
struct Span {
  Front front;         // what the image's first bytes say of a header
  std::int64_t start;  // where the walk begins: past a header walked over, or 0
  std::int64_t size;   // the bytes from there on, -1 when there is no image to measure
};

// Reads the front of the image of `image`, of `size` bytes (-1: no image);
// the walk begins past a header when `past_header` and there is one.
Span span_of(const ImageReader &image, std::int64_t size, bool past_header);

// The most diagnostics one walk gives: the trailing-bytes warning, and the
// failure that ends it.
constexpr std::size_t MAX_DIAGNOSTICS = 4;

// The sides and files an image's walk listed, as data: what its listing's
// lines say.
struct ListedSide {
  SideHeader header;
  std::size_t first_file;  // its files' place in Listed::files
  std::size_t file_count;  // how many of them the walk listed
};
struct Listed {
  ListedSide *sides = nullptr;
  std::size_t side_count = 0;
  std::size_t side_room = 0;
  FileHeader *files = nullptr;
  std::size_t file_count = 0;
  std::size_t file_room = 0;
};

// What tolvane would say of one image, and what the scan makes of it.
struct Judgement {
  ExitStatus status = EXIT_OK;
  Text diagnostics;  // tolvane's diagnostics, without the program's name or a line end, each ended
                     // by a NUL
  std::size_t diagnostic_count = 0;
  std::int64_t places[MAX_DIAGNOSTICS] = {};  // where the bytes of each are, -1 when about none
  Notes notes{};
  bool needs_attention = false;
  unsigned cases = 0;  // NoteCase bits, 0 for an image that needs no attention
  // The null device refused the listing nobody keeps: the image was not judged.
  bool unjudged = false;
  Listed listed;  // its sides and files, when the check keeps them
};

// Everything the scan found of one image.
struct Verdict {
  const char *path = nullptr;  // what lines call the image
  Judgement image;
  bool copied = false;  // a fixed copy was written and checked
  Text copy_path;       // what lines call the copy
  Judgement copy;
  // The copy's verdict is not the image's own: its lines are told.
  bool copy_told = false;
  bool sides_kept = false;       // `image.listed` holds the image's sides and files
  std::int64_t listed_from = 0;  // the byte its walk began at: past a header with -H, else 0
  Text troubles;  // the scan's own trouble with this image, in order, each ended by a NUL
};

// What checking every image shares.
struct ImageCheck {
  std::FILE *discard = nullptr;  // the null device: takes the listings nobody keeps
  bool headered = false;         // -H: images walked past a header in front
  Outputs *outputs = nullptr;    // the trees of listings and copies
  bool keeps_sides = false;      // each image's sides and files kept as data
  Verdict verdict;               // the last image's
};

// Checks the image at `place` into `check.verdict`.
void check_image(ImageCheck &check, const ImagePlace &place);

// Gives back what the check holds.
void finish_image_check(ImageCheck &check);

}  // namespace tolvane
