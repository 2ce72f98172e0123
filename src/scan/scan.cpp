// tolvane-scan's run: the command line read, every operand checked, the
// count told. Each step has a room of its own: options (the command line),
// tree (the folders walked), check (one image), mirror (the trees of
// listings and of fixed copies), report (what the user is told), notes (what
// an image's bytes tell).
#include "scan/scan.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/diagnostic.h"
#include "common/output.h"
#include "scan/check.h"
#include "scan/mirror.h"
#include "scan/options.h"
#include "scan/report.h"
#include "scan/system.h"
#include "scan/tree.h"

namespace tolvane {

// Memory for a path or a line is all the scan ever asks for: without it there
// is no going on.
void out_of_memory() {
  write_error_text("tolvane-scan: out of memory\n");
  std::exit(SCAN_TROUBLE);
}

namespace {

// Under -o or --fixed, no two images may share a listing or a copy: one
// folder alone, or image files of distinct names.
bool files_stay_apart(const Options &options) {
  if (options.count < 2) return true;
  for (int i = 0; i < options.count; ++i) {
    const char *const operand = options.operands[i];
    bool folder = false;
    if (is_folder(operand, &folder) == 0 && folder) {
      write_error_text("tolvane-scan: with -o or --fixed, a folder must be named alone: '%s'\n",
                       operand);
      return false;
    }
    for (int j = 0; j < i; ++j) {
      if (std::strcmp(last_name(operand), last_name(options.operands[j])) == 0) {
        write_error_text("tolvane-scan: with -o or --fixed, '%s' and '%s' would share a file\n",
                         options.operands[j], operand);
        return false;
      }
    }
  }
  return true;
}

// The end of a run that checked nothing: standard output (help, version)
// closed and checked.
ScanStatus end_early(ScanStatus status) {
  if (close_standard_output()) return status;
  write_error_text("tolvane-scan: cannot write standard output\n");
  return SCAN_TROUBLE;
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
  const bool mirrored = options.output != nullptr || options.fixed != nullptr;
  if (parsed != PARSED_RUN || (mirrored && !files_stay_apart(options))) {
    std::free(options.operands);
    return end_early(parsed == PARSED_EXIT_OK ? SCAN_SOUND : SCAN_TROUBLE);
  }

  Checker checker;
  checker.discard = open_null_output();
  if (checker.discard == nullptr) {
    write_error_text("tolvane-scan: cannot open the null device: %s\n", std::strerror(errno));
    std::free(options.operands);
    return SCAN_TROUBLE;
  }
  Report report;
  report.verbose = options.verbose;
  start_report(report);
  Mirror listings{};
  if (options.output != nullptr) start_mirror(listings, options.output, ".txt", "listing", true);
  Mirror fixed{};
  if (options.fixed != nullptr) start_mirror(fixed, options.fixed, "", "copy", false);
  Tree tree{report,
            checker,
            options.headered,
            options.output != nullptr ? &listings : nullptr,
            options.fixed != nullptr ? &fixed : nullptr,
            Text{},
            0};

  for (int i = 0; i < options.count; ++i) check_operand(tree, options.operands[i]);

  if (options.output != nullptr) finish_mirror(listings);
  if (options.fixed != nullptr) finish_mirror(fixed);
  release(tree.path);
  release(checker.messages);
  std::fclose(checker.discard);
  std::free(options.operands);
  return finish_report(report);
}

}  // namespace tolvane
