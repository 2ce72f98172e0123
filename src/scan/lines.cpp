// The scan's verdicts told as lines.
#include "scan/lines.h"

#include <cstdio>
#include <cstring>

#include "common/diagnostic.h"
#include "platform/platform.h"
#include "scan/cases.h"
#include "scan/catalogue.h"
#include "scan/hashes.h"

namespace tolvane {
namespace {

// Where a backslash separates folders (Windows), no name holds a line feed
// or a carriage return: a line is escaped only for one that an image's bytes
// put there, and its backslashes are then escaped too, so that the escape
// can be undone.
constexpr bool BACKSLASH_IS_TEXT = PATH_SEPARATOR != '\\';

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

// Writes "PATH: BODY" as one line of standard output (see make_line).
void say(Lines &lines, const char *path, const char *body, std::size_t body_length) {
  clear_progress(*lines.progress);
  Text &line = lines.line;
  make_line(line, path, body, body_length);
  if (lines.out_is_terminal) cut(line, make_terminal_safe(line.data, line.length));
  append(line, "\n");
  // A Windows console shows the line's characters; anything else takes its bytes.
  if (!write_console(stdout, line.data, line.length))
    std::fwrite(line.data, 1, line.length, stdout);
}

// The lines of one judgement: nothing (or OK, with -v) for a sound image,
// else a line for each diagnostic, with tolvane's status, and one for each
// note.
void say_judgement(Lines &lines, const char *path, const Judgement &judgement) {
  if (!judgement.needs_attention) {
    if (lines.verbose) say(lines, path, "OK", 2);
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
    say(lines, path, body.data, body.length);
  }
  for (std::size_t i = 0; i < judgement.notes.count; ++i) {
    cut(body, 0);
    append(body, "note: ");
    append(body, judgement.notes.text[i]);
    say(lines, path, body.data, body.length);
  }
  release(body);
}

// "size N crc32 X md5 X sha1 X", the hashes of `digest`.
void append_digest(Text &body, const Digest &digest) {
  const DigestText text = digest_text(digest);
  append_formatted(body, "size %lld crc32 %s md5 %s sha1 %s", static_cast<long long>(digest.size),
                   text.crc32, text.md5, text.sha1);
}

// The image's game in the catalogue, a line for each (with -v), and its
// hashes (with --hashes).
void say_identity(Lines &lines, const Verdict &verdict) {
  Text body;
  if (verdict.catalogue != nullptr && lines.verbose) {
    for (std::size_t i = 0; i < verdict.identity.count; ++i) {
      const std::size_t rom = verdict.identity.roms[i];
      cut(body, 0);
      append_formatted(body, "game '%s', rom '%s'", rom_game_name(*verdict.catalogue, rom),
                       rom_name(*verdict.catalogue, rom));
      say(lines, verdict.path, body.data, body.length);
    }
  }
  if (verdict.tells_hashes && verdict.hashes.known) {
    cut(body, 0);
    append(body, "disk ");
    append_digest(body, verdict.hashes.disk);
    if (verdict.hashes.headered) {
      append(body, ", file ");
      append_digest(body, verdict.hashes.file);
    }
    say(lines, verdict.path, body.data, body.length);
  }
  release(body);
}

// The sink's calls.
void tell_image(void *context, const Verdict &verdict) {
  Lines &lines = *static_cast<Lines *>(context);
  say_judgement(lines, verdict.path, verdict.image);
  say_identity(lines, verdict);
  if (verdict.copied && verdict.copy_told && !verdict.copy.unjudged)
    say_judgement(lines, verdict.copy_path.data, verdict.copy);
}

void tell_trouble(void *context, const char *message, const char * /*path*/) {
  Lines &lines = *static_cast<Lines *>(context);
  say_trouble(*lines.progress, lines.line, message);
}

// With -v, "CATALOGUE: missing game 'NAME'".
void tell_missing(void *context, const char *game, const char *catalogue) {
  Lines &lines = *static_cast<Lines *>(context);
  if (!lines.verbose) return;
  Text body;
  append_formatted(body, "missing game '%s'", game);
  say(lines, catalogue, body.data, body.length);
  release(body);
}

// The lines need no summary on standard output: the count goes to standard
// error once standard output is closed.
void tell_summary(void * /*context*/, const Tally & /*tally*/) {}

}  // namespace

void start_lines(Lines &lines, bool verbose, Progress &progress) {
  lines.verbose = verbose;
  lines.out_is_terminal = is_terminal(stdout);
  lines.progress = &progress;
}

void finish_lines(Lines &lines) { release(lines.line); }

Sink lines_sink(Lines &lines) {
  return Sink{&lines, tell_image, tell_trouble, tell_missing, tell_summary};
}

void say_trouble(Progress &progress, Text &line, const char *message) {
  clear_progress(progress);
  std::fflush(stdout);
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
}

void say_count(const Tally &tally) {
  if (tally.attention == 0 && tally.missing == 0) return;
  Text line;
  append(line, "tolvane-scan: ");
  if (tally.attention > 0)
    append_formatted(line, "%lu of %lu images need attention", tally.attention, tally.images);
  const char *separator = ": ";
  for (unsigned bit = 0; bit < CASE_COUNT; ++bit) {
    if (tally.cases[bit] == 0) continue;
    append_formatted(line, "%s%lu %s", separator, tally.cases[bit],
                     case_counted(static_cast<NoteCase>(1u << bit)));
    separator = ", ";
  }
  if (tally.failing_copies > 0)
    append_formatted(line, "; %lu of %lu fixed copies still need attention", tally.failing_copies,
                     tally.copies);
  if (tally.missing > 0)
    append_formatted(line, "%s%lu of the %s %lu games are missing", tally.attention > 0 ? "; " : "",
                     tally.missing, tally.catalogues > 1 ? "catalogues'" : "catalogue's",
                     tally.games);
  write_error_text("%s\n", line.data);
  release(line);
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

}  // namespace tolvane
