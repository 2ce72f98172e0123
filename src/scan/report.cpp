// What tolvane-scan tells its user: image lines, trouble, progress, the count.
#include "scan/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/output.h"
#include "common/platform.h"
#include "scan/system.h"

namespace tolvane {
namespace {

// Where a backslash separates folders (Windows), no name holds one, nor a
// line feed: its lines never need escaping, and a backslash in them is kept.
constexpr bool BACKSLASH_IS_TEXT = PATH_SEPARATOR != '\\';

// The closing count's words for the images of each case, by NoteCase bit.
constexpr const char *CASE_WORDS[CASE_COUNT] = {"with a header",   "with the licence-screen trick",
                                                "cut short",       "with bytes appended",
                                                "short of a side", "empty",
                                                "unreadable",      "damaged"};

// The width a terminal that does not tell its own is taken to have.
constexpr int USUAL_COLUMNS = 80;

bool needs_escape(const char *text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (text[i] == '\n' || (BACKSLASH_IS_TEXT && text[i] == '\\')) return true;
  return false;
}

// Appends `text`, with "\n" for each line feed and "\\" for each backslash.
void append_escaped(Text &line, const char *text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == '\n') {
      append(line, "\\n", 2);
    } else if (text[i] == '\\') {
      append(line, "\\\\", 2);
    } else {
      append(line, text + i, 1);
    }
  }
}

// Blanks the progress line, if one is shown, and leaves the cursor at its start.
void clear_progress(Progress &progress) {
  if (progress.shown_columns == 0) return;
  char blank[128];
  const int length =
      std::snprintf(blank, sizeof blank, "\r%*s\r", static_cast<int>(progress.shown_columns), "");
  if (length > 0 && static_cast<std::size_t>(length) < sizeof blank)
    write_standard_error(blank, static_cast<std::size_t>(length));
  progress.shown_columns = 0;
}

void show_progress(Report &report) {
  Progress &progress = report.progress;
  if (!progress.enabled) return;
  const std::int64_t now = monotonic_milliseconds();
  if (now - progress.started < 1000 || now - progress.shown_at < 100) return;
  char text[100];
  const int length =
      std::snprintf(text, sizeof text, "\rtolvane-scan: %lu images, %lu need attention",
                    report.images, report.attention);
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

}  // namespace

void start_report(Report &report) {
  report.out_is_terminal = is_terminal(stdout);
  Progress &progress = report.progress;
  // Only where no line can cut into it on its way to the same screen: a
  // pipe's reader (tee, say) may show a line there at any moment.
  progress.enabled = is_terminal(stderr) && output_kind(stdout) != OUTPUT_OTHER;
  if (!progress.enabled) return;
  progress.columns = terminal_columns(stderr);
  if (progress.columns <= 1) progress.columns = USUAL_COLUMNS;
  progress.started = monotonic_milliseconds();
}

void make_line(Text &line, const char *path, const char *body, std::size_t body_length) {
  cut(line, 0);
  const std::size_t path_length = std::strlen(path);
  if (needs_escape(path, path_length) || needs_escape(body, body_length)) {
    append(line, "\\", 1);
    append_escaped(line, path, path_length);
    append(line, ": ");
    append_escaped(line, body, body_length);
  } else {
    append(line, path, path_length);
    append(line, ": ");
    append(line, body, body_length);
  }
}

void say(Report &report, const char *path, const char *body, std::size_t body_length) {
  clear_progress(report.progress);
  Text &line = report.line;
  make_line(line, path, body, body_length);
  if (report.out_is_terminal) cut(line, make_terminal_safe(line.data, line.length));
  append(line, "\n");
  // A Windows console shows the line's characters; anything else takes its bytes.
  if (!write_console(stdout, line.data, line.length))
    std::fwrite(line.data, 1, line.length, stdout);
}

// NOLINTNEXTLINE(cert-dcl50-cpp): C variadic, so that its formats are checked
void trouble(Report &report, const char *format, ...) {
  clear_progress(report.progress);
  std::fflush(stdout);
  Text &line = report.line;
  cut(line, 0);
  append(line, "tolvane-scan: ");
  std::va_list arguments;
  va_start(arguments, format);
  append_format(line, format, arguments);
  va_end(arguments);
  write_error_text("%s\n", line.data);
  report.trouble = true;
}

void count_image(Report &report, unsigned cases) {
  ++report.images;
  if (cases != 0) ++report.attention;
  for (unsigned bit = 0; bit < CASE_COUNT; ++bit)
    if ((cases & (1u << bit)) != 0) ++report.cases[bit];
  show_progress(report);
}

ScanStatus finish_report(Report &report) {
  clear_progress(report.progress);
  if (!close_standard_output()) {
    write_error_text("tolvane-scan: cannot write standard output\n");
    release(report.line);
    return SCAN_TROUBLE;
  }
  if (report.attention > 0) {
    Text &line = report.line;
    cut(line, 0);
    append_formatted(line, "tolvane-scan: %lu of %lu images need attention", report.attention,
                     report.images);
    const char *separator = ": ";
    for (unsigned bit = 0; bit < CASE_COUNT; ++bit) {
      if (report.cases[bit] == 0) continue;
      append_formatted(line, "%s%lu %s", separator, report.cases[bit], CASE_WORDS[bit]);
      separator = ", ";
    }
    write_error_text("%s\n", line.data);
  }
  release(report.line);
  if (report.trouble) return SCAN_TROUBLE;
  return report.attention > 0 ? SCAN_ATTENTION : SCAN_SOUND;
}

}  // namespace tolvane
