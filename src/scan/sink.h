// What tells the scan's verdicts to the user, as lines (scan/lines) or as
// JSON Lines (scan/json): two sinks behind the same three calls, of which
// the run picks one. And the count both end with.
#pragma once

#include "scan/status.h"
#include "scan/verdict.h"

namespace tolvane {

// What the scan counted: the images checked, by case, the fixed copies, and
// whether it had trouble of its own.
struct Tally {
  unsigned long images = 0;
  unsigned long attention = 0;
  unsigned long cases[CASE_COUNT] = {};  // how many images of each case, by NoteCase bit
  unsigned long copies = 0;              // fixed copies checked
  unsigned long failing_copies = 0;      // those that still need attention
  bool trouble = false;
  bool found_none = false;  // a folder or an archive named, or the scan, held no image
  // With catalogues: how many were read, their games, and those no image is.
  unsigned long catalogues = 0;
  unsigned long games = 0;
  unsigned long missing = 0;
};

// Counts one image's verdict.
void count(Tally &tally, const Verdict &verdict);

// The scan's status: trouble above attention (or a place with no image, or
// a catalogue's game that no image is) above sound.
ScanStatus status_of(const Tally &tally);

struct Sink {
  void *context;
  // Tells one image's verdict (an image the null device kept from being
  // judged has none to tell).
  void (*image)(void *context, const Verdict &verdict);
  // Tells the scan's own trouble, about `path` (null for none).
  void (*trouble)(void *context, const char *message, const char *path);
  // Tells a game of the catalogue at `catalogue` that no image is, after
  // every image.
  void (*missing)(void *context, const char *game, const char *catalogue);
  // Tells what the scan counted, last, before standard output is closed.
  void (*summary)(void *context, const Tally &tally);
};

}  // namespace tolvane
