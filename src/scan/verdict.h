// What the scan found of one image, as data: its status and tolvane's
// diagnostics, the notes its bytes tell and the cases they are of, the sides
// and files its walk listed, its fixed copy's own verdict and the scan's
// trouble with it. Made by the check of an image, told by the sinks; this
// room holds no code and includes none of theirs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/exit_status.h"
#include "disk/layout.h"
#include "scan/catalogue.h"
#include "scan/hashes.h"
#include "scan/text.h"

namespace tolvane {

// The cases a note tells, as a set: the closing count tells how many images
// are of each.
enum NoteCase : unsigned {
  CASE_HEADER = 1u << 0,
  CASE_TRICK = 1u << 1,
  CASE_CUT = 1u << 2,
  CASE_APPENDED = 1u << 3,
  CASE_NO_IMAGE = 1u << 4,
  CASE_EMPTY = 1u << 5,
  CASE_UNREADABLE = 1u << 6,
  CASE_DAMAGED = 1u << 7,       // needing attention with no note that tells its case
  CASE_UNCATALOGUED = 1u << 8,  // with a catalogue: none of its games is the image
  CASE_MISNAMED = 1u << 9,      // with a catalogue: it names the image otherwise
};
constexpr unsigned CASE_COUNT = 10;
// The cases only a catalogue tells.
constexpr unsigned CATALOGUE_CASES = CASE_UNCATALOGUED | CASE_MISNAMED;

// Room for each note's words, and for every note that can apply at once: a
// header, the last side cut short or bytes past it, the licence-screen trick,
// a failed medium; with a catalogue, what it says of a header and a name.
constexpr std::size_t NOTE_SIZE = 200;
constexpr std::size_t MAX_NOTES = 6;

struct Notes {
  std::size_t count;
  char text[MAX_NOTES][NOTE_SIZE];
  NoteCase kinds[MAX_NOTES];  // the case each note tells
  unsigned cases;             // NoteCase bits, one for each note
  // When a read for a note failed: the system's reason, and where (from the
  // start of the file); 0 else. The notes are then only those the outcome
  // alone tells, since none may be told from bytes that were not read.
  int read_error;
  std::int64_t read_error_at;
};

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
  bool tells_hashes = false;  // --hashes: its hashes are told (when known)
  ImageHashes hashes{};       // when the scan hashes (--hashes, --dat)
  // With a catalogue (else null): it, and what it says of the image.
  const Catalogue *catalogue = nullptr;
  Identity identity;
};

}  // namespace tolvane
