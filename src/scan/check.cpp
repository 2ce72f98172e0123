// One image checked: walked, judged, its lines said.
#include "scan/check.h"

#include <cstring>

#include "disk/layout.h"
#include "disk/listing.h"
#include "scan/notes.h"

namespace tolvane {
namespace {

// The reporter of the walks: each diagnostic kept for the image's lines.
TOLVANE_PRINTF_LIKE(3, 0)
void keep_diagnostic(void *context, std::int64_t at, const char *format, std::va_list arguments) {
  Checker &checker = *static_cast<Checker *>(context);
  append_format(checker.messages, format, arguments);
  append(checker.messages, "", 1);
  checker.failed_at = at;
}

Walk walk_of(Checker &checker, std::FILE *image, const char *path, std::FILE *out) {
  return Walk{image, path, out, NAMES_RAW, Reporter{keep_diagnostic, &checker}};
}

}  // namespace

ExitStatus walk_image(Checker &checker, std::FILE *image, std::int64_t size, const char *path,
                      std::FILE *out) {
  cut(checker.messages, 0);
  checker.failed_at = -1;
  std::clearerr(out);
  return list_opened(walk_of(checker, image, path, out), size);
}

void judge_image(Checker &checker, Report &report, std::FILE *image, std::int64_t size,
                 const char *path, ExitStatus status) {
  // A status other than 0, a diagnostic, or nothing listed: only an image of
  // less than one side lists nothing with status 0.
  const bool needs_attention = status != EXIT_OK || checker.messages.length > 0 || size < SIDE_SIZE;
  if (!needs_attention) {
    if (report.verbose) say(report, path, "OK", 2);
    count_image(report, false);
    return;
  }
  const Notes notes = find_notes(image, ImageOutcome{status, size, checker.failed_at});
  if (notes.read_error != 0) {
    // The notes' own read failed: that failure is the image's outcome.
    cut(checker.messages, 0);
    status = report_read_error(walk_of(checker, image, path, checker.discard), notes.read_error_at,
                               notes.read_error);
  }
  Text line;
  for (std::size_t at = 0; at < checker.messages.length;) {
    const char *const message = checker.messages.data + at;
    const std::size_t length = std::strlen(message);
    at += length + 1;
    // The message's own line end is the line's.
    cut(line, 0);
    append_formatted(line, "status %d: ", static_cast<int>(status));
    append(line, message, length > 0 && message[length - 1] == '\n' ? length - 1 : length);
    say(report, path, line.data, line.length);
  }
  for (std::size_t i = 0; i < notes.count; ++i) {
    cut(line, 0);
    append(line, "note: ");
    append(line, notes.text[i]);
    say(report, path, line.data, line.length);
  }
  release(line);
  count_image(report, true);
}

}  // namespace tolvane
