// tolvane-scan's run: the command line read, every operand walked, each
// image checked into its verdict and the verdict told, the count told last.
// Each step has a room of its own, and data goes one way through them:
// options (the command line), walk (the folders, which find the images),
// image (one image's check, with notes, outputs and fixed below it: what its
// bytes tell, the trees written, its copy), then the sink the run picks,
// lines or JSON (the only rooms that write to the user), with the progress
// line beside them.
#include "scan/scan.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/diagnostic.h"
#include "common/output.h"
#include "platform/folders.h"
#include "platform/new_files.h"
#include "platform/platform.h"
#include "scan/catalogue.h"
#include "scan/hashes.h"
#include "scan/image.h"
#include "scan/json.h"
#include "scan/lines.h"
#include "scan/options.h"
#include "scan/outputs.h"
#include "scan/progress.h"
#include "scan/sink.h"
#include "scan/walk.h"

namespace tolvane {
namespace {

// What the run tells through its sink, and counts.
struct Teller {
  Sink sink;
  Tally tally;
  Progress progress;
  bool lost = false;           // standard output took a line no more: the scan stops
  unsigned long troubles = 0;  // how many the scan said of its own
};

// Tells the scan's own trouble: the scan goes on, and ends in status 2.
void say(Teller &teller, const char *message, const char *path) {
  teller.sink.trouble(teller.sink.context, message, path);
  teller.tally.trouble = true;
  ++teller.troubles;
}

// Tells and counts one image's verdict, and its trouble. False once
// standard output takes no more lines: the scan then stops, as tolvane stops
// at the first line lost, since lines told after a gap would make a report
// that is not the scan's.
bool tell(Teller &teller, const Verdict &verdict) {
  if (!verdict.image.unjudged) teller.sink.image(teller.sink.context, verdict);
  for (std::size_t at = 0; at < verdict.troubles.length;) {
    const char *const message = verdict.troubles.data + at;
    say(teller, message, verdict.path);
    at += std::strlen(message) + 1;
  }
  count(teller.tally, verdict);
  show_progress(teller.progress, teller.tally);
  teller.lost = std::ferror(stdout) != 0;
  return !teller.lost;
}

// The end of the run: the summary, standard output closed and checked, and
// the closing count; the scan's status.
ScanStatus finish(Teller &teller) {
  clear_progress(teller.progress);
  if (!teller.lost) teller.sink.summary(teller.sink.context, teller.tally);
  if (!close_standard_output()) {
    write_error_text("tolvane-scan: cannot write standard output\n");
    return SCAN_TROUBLE;
  }
  say_count(teller.tally);
  return status_of(teller.tally);
}

// What the walk's calls share.
struct Run {
  ImageCheck &check;
  Teller &teller;
  Outputs &outputs;
};

// Tells that `place`, a folder or an archive named, or the scan as a whole,
// held no image: status 1, as the scan that looked into nothing is not sound.
void say_none_found(Teller &teller, const char *place) {
  Text message;
  append_formatted(message,
                   "no image found in '%s': an image is a file whose name ends in .fds, "
                   "in a folder or in a .zip or .7z archive",
                   place);
  teller.sink.trouble(teller.sink.context, message.data, place);
  teller.tally.found_none = true;
  release(message);
}

bool check_and_tell(void *context, const ImagePlace &place) {
  Run &run = *static_cast<Run *>(context);
  check_image(run.check, place);
  return tell(run.teller, run.check.verdict);
}

void walk_trouble(void *context, const char *message, const char *path) {
  say(static_cast<Run *>(context)->teller, message, path);
}

bool leaves_out(void *context, const FileIdentity &folder) {
  return is_output_folder(static_cast<Run *>(context)->outputs, folder);
}

// The end of a run that checked nothing: standard output (help, version)
// closed and checked.
ScanStatus end_early(ScanStatus status) {
  if (close_standard_output()) return status;
  write_error_text("tolvane-scan: cannot write standard output\n");
  return SCAN_TROUBLE;
}

// Says that `operand` cannot be reached. On Windows, cmd hands a program
// "D:\games\" as D:\games" (its backslash keeps the quote): the name then
// ends in a quote, and the message says how to name the folder instead.
void cannot_access(Teller &teller, const char *operand, int error) {
  Text message;
  append_formatted(message, "cannot access '%s': %s", operand, std::strerror(error));
  if (PATH_SEPARATOR == '\\' && operand[0] != '\0' && operand[std::strlen(operand) - 1] == '"')
    append(message, " (a quoted folder's name must not end in a backslash: name it without one)");
  say(teller, message.data, operand);
  release(message);
}

// Tells each message of `refused` as the scan's trouble, and the hint to
// --help after them when `try_help`.
void tell_refusal(Teller &teller, const Text &refused, bool try_help) {
  for (std::size_t at = 0; at < refused.length;) {
    const char *const message = refused.data + at;
    say(teller, message, nullptr);
    at += std::strlen(message) + 1;
  }
  if (try_help) write_error_text("%s", TRY_HELP);
}

// Gives back the room of the operands' and the catalogues' lists.
void free_lists(Options &options) {
  std::free(options.operands);
  std::free(options.catalogues);
}

// Reads the catalogues named into `catalogue`, each one's trouble told.
// False when one cannot be read: the scan is not made against part of what
// it was asked to check with.
bool read_catalogues(const Options &options, Catalogue &catalogue, Teller &teller) {
  bool read = true;
  Text reason;
  Text message;
  for (int i = 0; i < options.catalogue_count; ++i) {
    const char *const path = options.catalogues[i];
    if (read_catalogue(catalogue, path, static_cast<std::size_t>(i), reason)) continue;
    cut(message, 0);
    append_formatted(message, "cannot read catalogue '%s': %s", path, reason.data);
    say(teller, message.data, path);
    read = false;
  }
  release(reason);
  release(message);
  if (!read) return false;
  catalogue.files = options.catalogues;
  catalogue.file_count = static_cast<std::size_t>(options.catalogue_count);
  index_catalogue(catalogue);
  teller.tally.catalogues = static_cast<unsigned long>(catalogue.file_count);
  teller.tally.games = static_cast<unsigned long>(catalogue.game_count);
  return true;
}

// Tells each game of the catalogue that no image is, and counts them.
void tell_missing(Teller &teller, const Catalogue &catalogue) {
  for (std::size_t i = 0; i < catalogue.game_count && !teller.lost; ++i) {
    const CatalogueGame &game = catalogue.games[i];
    if (game.found) continue;
    ++teller.tally.missing;
    teller.sink.missing(teller.sink.context, game_name(catalogue, game),
                        catalogue.files[game.file]);
    teller.lost = std::ferror(stdout) != 0;
  }
}

// Checks every image the operands name, told through `teller`; a command
// line refused is told instead. Returns the scan's status.
ScanStatus check_all(Options &options, Parsed parsed, Teller &teller) {
  const bool mirrored = options.output != nullptr || options.fixed != nullptr;
  Outputs outputs;
  if (parsed != PARSED_RUN ||
      (mirrored && !plan_outputs(outputs, options.output, options.fixed, options.operands,
                                 options.count, options.refused))) {
    finish_outputs(outputs);
    tell_refusal(teller, options.refused, options.try_help);
    release(options.refused);
    free_lists(options);
    return finish(teller);
  }
  static Catalogue catalogue;
  if (options.catalogue_count > 0 && !read_catalogues(options, catalogue, teller)) {
    finish_outputs(outputs);
    release_catalogue(catalogue);
    free_lists(options);
    return finish(teller);
  }

  // The check's room, its verdict's notes among it, is a few KiB: static
  // storage, as large room is (one scan a process), not the stack.
  static ImageCheck check;
  check.discard = open_null_output();
  if (check.discard == nullptr) {
    write_error_text("tolvane-scan: cannot open the null device: %s\n", std::strerror(errno));
    finish_outputs(outputs);
    release_catalogue(catalogue);
    free_lists(options);
    return SCAN_TROUBLE;
  }
  check.headered = options.headered;
  // Hashed for --hashes, and to be identified in a catalogue.
  if (options.hashes || options.catalogue_count > 0) check.hasher = make_hasher();
  check.tells_hashes = options.hashes;
  if (options.catalogue_count > 0) check.catalogue = &catalogue;
  hash_entries(check.hasher);
  // With --json, a listing asked for is told as data too.
  check.keeps_sides = options.json && (options.sides || options.output != nullptr);
  Run run{check, teller, outputs};
  const WalkCalls calls{&run, check_and_tell, walk_trouble, leaves_out};
  if (mirrored) {
    // A signal from now on takes the scan's new files with it.
    remove_new_files_on_signals();
    check.outputs = &outputs;
  }

  // What each operand is, looked up first.
  bool *const is_folder =
      static_cast<bool *>(std::calloc(static_cast<std::size_t>(options.count), sizeof(bool)));
  int *const failed =
      static_cast<int *>(std::calloc(static_cast<std::size_t>(options.count), sizeof(int)));
  if (is_folder == nullptr || failed == nullptr) out_of_memory();
  for (int i = 0; i < options.count; ++i) {
    FileIdentity identity{0, 0};
    failed[i] = identity_of_path(options.operands[i], &identity, &is_folder[i]);
  }
  Text path;
  for (int i = 0; i < options.count; ++i) {
    if (failed[i] != 0) {
      cannot_access(teller, options.operands[i], failed[i]);
      continue;
    }
    // A place whose walk had trouble may hold images the walk could not reach.
    std::size_t found = 0;
    const unsigned long troubles = teller.troubles;
    const bool going = walk_operand(calls, options.operands[i], is_folder[i], path, &found);
    if (going && found == 0 && teller.troubles == troubles)
      say_none_found(teller, options.operands[i]);
    if (!going) break;
  }

  if (check.catalogue != nullptr && !teller.lost) tell_missing(teller, catalogue);

  release(path);
  std::free(is_folder);
  std::free(failed);
  finish_outputs(outputs);
  finish_image_check(check);
  hash_entries(nullptr);
  free_hasher(check.hasher);
  release_catalogue(catalogue);
  std::fclose(check.discard);
  free_lists(options);
  return finish(teller);
}

}  // namespace

ScanStatus scan(int argc, char **argv) {
  Options options;
  // Room for every operand: never more than the arguments.
  options.operands =
      static_cast<char **>(std::malloc(sizeof(char *) * static_cast<std::size_t>(argc + 1)));
  options.catalogues =
      static_cast<const char **>(std::malloc(sizeof(char *) * static_cast<std::size_t>(argc + 1)));
  if (options.operands == nullptr || options.catalogues == nullptr) out_of_memory();
  const Parsed parsed = argc > 0 ? read_command_line(argc, argv, options) : PARSED_RUN;
  static char current_folder[] = ".";
  if (options.count == 0) options.operands[options.count++] = current_folder;
  if (parsed == PARSED_EXIT_OK) {
    free_lists(options);
    return end_early(SCAN_SOUND);
  }
  // The sink: lines, or JSON Lines with --json.
  Teller teller;
  start_progress(teller.progress);
  Lines lines;
  JsonLines json;
  if (options.json) {
    start_json(json, teller.progress);
    teller.sink = json_sink(json);
  } else {
    start_lines(lines, options.verbose, teller.progress);
    teller.sink = lines_sink(lines);
  }
  const ScanStatus status = check_all(options, parsed, teller);
  finish_lines(lines);
  finish_json(json);
  return status;
}

}  // namespace tolvane
