// tolvane-scan's run: the command line read, every operand walked, each
// image checked into its verdict and the verdict told, the count told last.
// Each step has a room of its own, and data goes one way through them:
// options (the command line), walk (the folders, which find the images),
// image (one image's check, with notes, outputs and fixed below it: what its
// bytes tell, the trees written, its copy), report (the only room that
// writes to the user).
#include "scan/scan.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/diagnostic.h"
#include "common/folders.h"
#include "common/output.h"
#include "common/platform.h"
#include "scan/image.h"
#include "scan/options.h"
#include "scan/outputs.h"
#include "scan/report.h"
#include "scan/walk.h"

namespace tolvane {
namespace {

// What the walk's calls share.
struct Run {
  ImageCheck &check;
  Report &report;
  Outputs &outputs;
};

bool check_and_tell(void *context, const ImagePlace &place) {
  Run &run = *static_cast<Run *>(context);
  check_image(run.check, place);
  return tell(run.report, run.check.verdict);
}

void walk_trouble(void *context, const char *message, const char *path) {
  trouble(static_cast<Run *>(context)->report, message, path);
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
void cannot_access(Report &report, const char *operand, int error) {
  Text message;
  append_formatted(message, "cannot access '%s': %s", operand, std::strerror(error));
  if (PATH_SEPARATOR == '\\' && operand[0] != '\0' && operand[std::strlen(operand) - 1] == '"')
    append(message, " (a quoted folder's name must not end in a backslash: name it without one)");
  trouble(report, message.data, operand);
  release(message);
}

// Tells each message of `refused` as the scan's trouble, and the hint to
// --help after them when `try_help`.
void tell_refusal(Report &report, const Text &refused, bool try_help) {
  for (std::size_t at = 0; at < refused.length;) {
    const char *const message = refused.data + at;
    trouble(report, message, nullptr);
    at += std::strlen(message) + 1;
  }
  if (try_help) write_error_text("%s", TRY_HELP);
}

}  // namespace

ScanStatus scan(int argc, char **argv) {
  Options options;
  // Room for every operand: never more than the arguments.
  options.operands =
      static_cast<char **>(std::malloc(sizeof(char *) * static_cast<std::size_t>(argc + 1)));
  if (options.operands == nullptr) out_of_memory();
  const Parsed parsed = argc > 0 ? read_command_line(argc, argv, options) : PARSED_RUN;
  static char current_folder[] = ".";
  if (options.count == 0) options.operands[options.count++] = current_folder;
  if (parsed == PARSED_EXIT_OK) {
    std::free(options.operands);
    return end_early(SCAN_SOUND);
  }
  Report report;
  report.verbose = options.verbose;
  report.json = options.json;
  start_report(report);
  const bool mirrored = options.output != nullptr || options.fixed != nullptr;
  if (parsed != PARSED_RUN || (mirrored && !files_stay_apart(options))) {
    tell_refusal(report, options.refused, options.try_help);
    release(options.refused);
    std::free(options.operands);
    return finish_report(report);
  }

  ImageCheck check;
  check.discard = open_null_output();
  if (check.discard == nullptr) {
    write_error_text("tolvane-scan: cannot open the null device: %s\n", std::strerror(errno));
    std::free(options.operands);
    return SCAN_TROUBLE;
  }
  check.headered = options.headered;
  // With --json, a listing asked for is told as data too.
  check.keeps_sides = options.json && (options.sides || options.output != nullptr);
  Outputs outputs;
  Run run{check, report, outputs};
  const WalkCalls calls{&run, check_and_tell, walk_trouble, leaves_out};
  if (mirrored) {
    // A signal from now on takes the scan's new files with it.
    remove_new_files_on_signals();
    start_outputs(outputs, options.output, options.fixed);
    check.outputs = &outputs;
  }

  // What each operand is, looked up first: no output may take the place of an
  // image named.
  bool *const is_folder =
      static_cast<bool *>(std::calloc(static_cast<std::size_t>(options.count), sizeof(bool)));
  int *const failed =
      static_cast<int *>(std::calloc(static_cast<std::size_t>(options.count), sizeof(int)));
  if (is_folder == nullptr || failed == nullptr) out_of_memory();
  for (int i = 0; i < options.count; ++i) {
    FileIdentity identity{0, 0};
    failed[i] = identity_of_path(options.operands[i], &identity, &is_folder[i]);
    if (failed[i] == 0 && mirrored && !is_folder[i])
      remember_named_image(outputs, identity, options.operands[i]);
  }
  Text path;
  for (int i = 0; i < options.count; ++i) {
    if (failed[i] != 0) {
      cannot_access(report, options.operands[i], failed[i]);
      continue;
    }
    if (!walk_operand(calls, options.operands[i], is_folder[i], path)) break;
  }

  release(path);
  std::free(is_folder);
  std::free(failed);
  finish_outputs(outputs);
  finish_image_check(check);
  std::fclose(check.discard);
  std::free(options.operands);
  return finish_report(report);
}

}  // namespace tolvane
