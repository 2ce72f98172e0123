// One image checked: walked, judged, its lines said.
#include "scan/check.h"

#include <cstring>

#include "common/platform.h"
#include "disk/layout.h"
#include "disk/listing.h"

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

Walk walk_of(Checker &checker, std::FILE *image, const Span &span, const char *path,
             std::FILE *out) {
  return Walk{image, path, out, NAMES_RAW, Reporter{keep_diagnostic, &checker}, span.start};
}

}  // namespace

Span span_of(std::FILE *image, bool past_header) {
  const std::int64_t size = image != nullptr ? measure_image_size(image) : -1;
  Span span{read_front(image, size), 0, size};
  if (past_header && span.front.headered && size >= HEADER_SIZE) {
    span.start = HEADER_SIZE;
    span.size = size - HEADER_SIZE;
  }
  return span;
}

ExitStatus walk_image(Checker &checker, std::FILE *image, const Span &span, const char *path,
                      std::FILE *out) {
  cut(checker.messages, 0);
  checker.failed_at = -1;
  std::clearerr(out);
  const Walk walk = walk_of(checker, image, span, path, out);
  if (span.front.read_error != 0) return report_read_error(walk, 0, span.front.read_error);
  return list_opened(walk, span.size);
}

unsigned judge_image(Checker &checker, Report &report, std::FILE *image, const Span &span,
                     const char *path, ExitStatus status, bool counted) {
  // A status other than 0, a diagnostic, or nothing listed: only an image of
  // less than one side lists nothing with status 0.
  const bool needs_attention =
      status != EXIT_OK || checker.messages.length > 0 || span.size < SIDE_SIZE;
  if (!needs_attention) {
    if (report.verbose) say(report, path, "OK", 2);
    if (counted) count_image(report, 0);
    return 0;
  }
  const Notes notes =
      find_notes(image, span.front, ImageOutcome{status, span.size, span.start, checker.failed_at});
  if (notes.read_error != 0) {
    // The notes' own read failed: that failure is the image's outcome.
    cut(checker.messages, 0);
    status = report_read_error(walk_of(checker, image, span, path, checker.discard),
                               notes.read_error_at, notes.read_error);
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
  unsigned cases = notes.cases;
  if (status == EXIT_CANNOT_OPEN) cases |= CASE_UNREADABLE;
  if (cases == 0) cases = CASE_DAMAGED;
  if (counted) count_image(report, cases);
  return cases;
}

}  // namespace tolvane
