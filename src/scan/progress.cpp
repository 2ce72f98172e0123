// The progress line on a terminal.
#include "scan/progress.h"

#include <cstdio>

#include "common/diagnostic.h"
#include "platform/folders.h"
#include "platform/platform.h"
#include "platform/terminal.h"

namespace tolvane {
namespace {

// The width a terminal that does not tell its own is taken to have.
constexpr int USUAL_COLUMNS = 80;

}  // namespace

void start_progress(Progress &progress) {
  // Only where no line can cut into it on its way to the same screen: a
  // pipe's reader (tee, say) may show a line there at any moment.
  progress.enabled = is_terminal(stderr) && output_kind(stdout) != OUTPUT_OTHER;
  if (!progress.enabled) return;
  progress.columns = terminal_columns(stderr);
  if (progress.columns <= 1) progress.columns = USUAL_COLUMNS;
  progress.started = monotonic_milliseconds();
}

void clear_progress(Progress &progress) {
  if (progress.shown_columns == 0) return;
  char blank[128];
  const int length =
      std::snprintf(blank, sizeof blank, "\r%*s\r", static_cast<int>(progress.shown_columns), "");
  if (length > 0 && static_cast<std::size_t>(length) < sizeof blank)
    write_standard_error(blank, static_cast<std::size_t>(length));
  progress.shown_columns = 0;
}

void show_progress(Progress &progress, const Tally &tally) {
  if (!progress.enabled) return;
  const std::int64_t now = monotonic_milliseconds();
  if (now - progress.started < 1000 || now - progress.shown_at < 100) return;
  char text[100];
  const int length =
      std::snprintf(text, sizeof text, "\rtolvane-scan: %lu images, %lu need attention",
                    tally.images, tally.attention);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) return;
  // Short of the terminal's last column, so that the line never wraps onto a
  // second one, which the carriage return could not take back.
  std::size_t columns = static_cast<std::size_t>(length) - 1;
  if (columns > static_cast<std::size_t>(progress.columns - 1))
    columns = static_cast<std::size_t>(progress.columns - 1);
  // The new line covers the old one: it is never shorter, as its numbers only grow.
  write_standard_error(text, columns + 1);
  progress.shown_columns = columns;
  progress.shown_at = now;
}

}  // namespace tolvane
