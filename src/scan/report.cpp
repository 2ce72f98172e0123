// What tolvane-scan tells its user: image lines, trouble, progress, the count.
#include "scan/report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/folders.h"
#include "common/output.h"
#include "common/platform.h"
#include "scan/cases.h"
#include "scan/json.h"

namespace tolvane {
namespace {

// Where a backslash separates folders (Windows), no name holds a line feed
// or a carriage return: a line is escaped only for one that an image's bytes
// put there, and its backslashes are then escaped too, so that the escape
// can be undone.
constexpr bool BACKSLASH_IS_TEXT = PATH_SEPARATOR != '\\';

// The width a terminal that does not tell its own is taken to have.
constexpr int USUAL_COLUMNS = 80;

bool needs_escape(const char *text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (text[i] == '\n' || text[i] == '\r' || (BACKSLASH_IS_TEXT && text[i] == '\\')) return true;
  return false;
}

// Appends `text`, with "\n" for each line feed, "\r" for each carriage
// return and "\\" for each backslash.
void append_escaped(Text &line, const char *text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == '\n') {
      append(line, "\\n", 2);
    } else if (text[i] == '\r') {
      append(line, "\\r", 2);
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

// Writes "PATH: BODY" as one line of standard output (see make_line).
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

// The lines of one judgement: nothing (or OK, with -v) for a sound image,
// else a line for each diagnostic, with tolvane's status, and one for each
// note.
void say_judgement(Report &report, const char *path, const Judgement &judgement) {
  if (!judgement.needs_attention) {
    if (report.verbose) say(report, path, "OK", 2);
    return;
  }
  Text body;
  for (std::size_t at = 0; at < judgement.diagnostics.length;) {
    const char *const message = judgement.diagnostics.data + at;
    const std::size_t length = std::strlen(message);
    at += length + 1;
    cut(body, 0);
    append_formatted(body, "status %d: ", static_cast<int>(judgement.status));
    append(body, message, length);
    say(report, path, body.data, body.length);
  }
  for (std::size_t i = 0; i < judgement.notes.count; ++i) {
    cut(body, 0);
    append(body, "note: ");
    append(body, judgement.notes.text[i]);
    say(report, path, body.data, body.length);
  }
  release(body);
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

void trouble(Report &report, const char *message, const char *path) {
  clear_progress(report.progress);
  std::fflush(stdout);
  Text &line = report.line;
  cut(line, 0);
  const std::size_t length = std::strlen(message);
  if (needs_escape(message, length)) {
    append(line, "\\tolvane-scan: ");
    append_escaped(line, message, length);
  } else {
    append(line, "tolvane-scan: ");
    append(line, message, length);
  }
  write_error_text("%s\n", line.data);
  report.trouble = true;
  if (report.json) {
    make_json_trouble(line, message, path);
    append(line, "\n");
    std::fwrite(line.data, 1, line.length, stdout);
  }
}

bool tell(Report &report, const Verdict &verdict) {
  if (report.json) {
    // Every image checked, sound ones too: a catalogue wants them all.
    if (!verdict.image.unjudged) {
      clear_progress(report.progress);
      make_json_image(report.line, verdict);
      append(report.line, "\n");
      std::fwrite(report.line.data, 1, report.line.length, stdout);
    }
  } else {
    if (!verdict.image.unjudged) say_judgement(report, verdict.path, verdict.image);
    if (verdict.copied && verdict.copy_told && !verdict.copy.unjudged)
      say_judgement(report, verdict.copy_path.data, verdict.copy);
  }
  for (std::size_t at = 0; at < verdict.troubles.length;) {
    const char *const message = verdict.troubles.data + at;
    trouble(report, message, verdict.path);
    at += std::strlen(message) + 1;
  }
  if (!verdict.image.unjudged) {
    ++report.images;
    if (verdict.image.cases != 0) ++report.attention;
    for (unsigned bit = 0; bit < CASE_COUNT; ++bit)
      if ((verdict.image.cases & (1u << bit)) != 0) ++report.cases[bit];
  }
  if (verdict.copied) {
    ++report.copies;
    if (verdict.copy_told && verdict.copy.needs_attention) ++report.failing_copies;
  }
  show_progress(report);
  // A line that standard output did not take ends the scan: lines told after
  // a gap would make a report that is not the scan's.
  report.lost = std::ferror(stdout) != 0;
  return !report.lost;
}

ScanStatus finish_report(Report &report) {
  clear_progress(report.progress);
  if (report.json && !report.lost) {
    const ScanStatus status = report.trouble         ? SCAN_TROUBLE
                              : report.attention > 0 ? SCAN_ATTENTION
                                                     : SCAN_SOUND;
    make_json_summary(report.line,
                      Totals{report.images, report.attention, report.cases, report.copies,
                             report.failing_copies, report.trouble},
                      status);
    append(report.line, "\n");
    std::fwrite(report.line.data, 1, report.line.length, stdout);
  }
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
      append_formatted(line, "%s%lu %s", separator, report.cases[bit],
                       case_counted(static_cast<NoteCase>(1u << bit)));
      separator = ", ";
    }
    if (report.failing_copies > 0)
      append_formatted(line, "; %lu of %lu fixed copies still need attention",
                       report.failing_copies, report.copies);
    write_error_text("%s\n", line.data);
  }
  release(report.line);
  if (report.trouble) return SCAN_TROUBLE;
  return report.attention > 0 ? SCAN_ATTENTION : SCAN_SOUND;
}

}  // namespace tolvane
