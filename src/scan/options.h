// tolvane-scan's command line: its options, operands, help and version.
#pragma once

#include "scan/text.h"

namespace tolvane {

struct Options {
  bool verbose = false;               // -v
  bool headered = false;              // -H: images walked past a header in front
  bool json = false;                  // --json: the verdicts as JSON Lines
  bool sides = false;                 // --sides: with --json, each image's sides and files
  const char *output = nullptr;       // -o DIR, or null
  const char *fixed = nullptr;        // --fixed=DIR, or null
  bool hashes = false;                // --hashes: each image's size and hashes told
  char **operands = nullptr;          // room for every argument, given by the caller
  int count = 0;                      // how many operands were named
  const char **catalogues = nullptr;  // each --dat FILE, room for every argument as well
  int catalogue_count = 0;
  // Why the command line is refused, each message ended by a NUL, for the
  // run to tell as its trouble; and whether the hint to --help follows.
  Text refused;
  bool try_help = false;
};

// The line that follows a command line refused.
constexpr char TRY_HELP[] = "Try 'tolvane-scan --help' for more information.\n";

// The outcome of reading the command line.
enum Parsed { PARSED_RUN, PARSED_EXIT_OK, PARSED_EXIT_TROUBLE };

// Reads the options, which may stand anywhere before "--" (as GNU getopt
// reads them), into `options`, and the operands into `options.operands`,
// which has room for argc of them (and the catalogues into
// `options.catalogues`, as large). Writes the help or the version and says
// to exit 0, or says to exit with trouble, why in `options.refused`. A
// command line refused still says whether it asks for --json (a word
// before "--" that reads as it), so that the refusal is told as JSON too.
Parsed read_command_line(int argc, char **argv, Options &options);

}  // namespace tolvane
