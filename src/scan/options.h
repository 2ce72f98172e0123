// tolvane-scan's command line: its options, operands, help and version.
#pragma once

namespace tolvane {

struct Options {
  bool verbose = false;          // -v
  bool headered = false;         // -H: images walked past a header in front
  bool json = false;             // --json: the verdicts as JSON Lines
  bool sides = false;            // --sides: with --json, each image's sides and files
  const char *output = nullptr;  // -o DIR, or null
  const char *fixed = nullptr;   // --fixed=DIR, or null
  char **operands = nullptr;     // room for every argument, given by the caller
  int count = 0;                 // how many operands were named
};

// The outcome of reading the command line.
enum Parsed { PARSED_RUN, PARSED_EXIT_OK, PARSED_EXIT_TROUBLE };

// Reads the options, which may stand anywhere before "--" (as GNU getopt
// reads them), into `options`, and the operands into `options.operands`,
// which has room for argc of them. Writes the help or the version and says
// to exit 0, or reports a bad command line on standard error and says to
// exit with trouble.
Parsed read_command_line(int argc, char **argv, Options &options);

// Under -o or --fixed, no two images may share a listing or a copy, and no
// listing a copy: the two folders distinct, one folder alone among the
// operands, or image files of distinct names. Says why on standard error
// when they would not stay apart.
bool files_stay_apart(const Options &options);

}  // namespace tolvane
