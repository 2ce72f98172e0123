// The command line and the run: open the image, measure it, list its sides.
//
// The banner, the usage line and every diagnostic are the tool's interface:
// scripts match them byte for byte, so each stays exactly as it stands.
#include "tolvane/run.h"

#include <cstdio>

#include "common/diagnostic.h"
#include "common/output.h"
#include "disk/listing.h"
#include "platform/platform.h"

namespace tolvane {
namespace {

// A listing lost to a full disk or a closed stream must not end in success,
// whether the walk stopped at the loss, or only the final flush or the close
// of standard output finds it; the status of a run that already failed is
// kept. Standard output keeps the listing up to where it was lost, and no
// more.
ExitStatus finish_output(ExitStatus status) {
  if (close_standard_output()) return status;
  diagnose("Can't write to standard output\n");
  return status == EXIT_OK ? EXIT_WRITE_ERROR : status;
}

}  // namespace

ExitStatus run(int argc, char **argv) {
  // A process may be started with an empty argument vector: that is a run
  // without an image path like any other.
  const bool has_argv0 = argc > 0 && argv != nullptr;
  set_program_name_fallback(has_argv0 ? argv[0] : nullptr);
  if (!has_argv0 || argc < 2) {
    write_error_text("TOLVANE .FDS File Processor v.1.1 by Ostrewin\n");
    write_error_text("Usage: %s file.fds\n", program_name());
    return EXIT_USAGE;
  }
  // Decided once per run: only a terminal gets its name bytes made printable.
  const NameBytes names = is_terminal(stdout) ? NAMES_PRINTABLE : NAMES_RAW;
  return finish_output(list_path(argv[1], stdout, names, STANDARD_ERROR_REPORTER));
}

}  // namespace tolvane
