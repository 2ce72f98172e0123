// The progress line on a terminal: shown once a scan has run a second,
// rewritten at most ten times a second, never wider than the terminal, and
// cleared before any other line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/sink.h"

namespace tolvane {

struct Progress {
  bool enabled = false;           // standard error is a terminal no other line can cut into
  int columns = 0;                // the terminal's width
  std::int64_t started = 0;       // when the scan began, in milliseconds
  std::int64_t shown_at = 0;      // when the line was last written
  std::size_t shown_columns = 0;  // the width of the line shown, 0 when none is
};

// Looks at where the lines go and whether the progress line may be shown.
void start_progress(Progress &progress);

// Shows what `tally` counts so far, when it is time to.
void show_progress(Progress &progress, const Tally &tally);

// Blanks the progress line, if one is shown, and leaves the cursor at its start.
void clear_progress(Progress &progress);

}  // namespace tolvane
