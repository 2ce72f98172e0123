// tolvane-scan's command line: its options, operands, help and version.
#include "scan/options.h"

#include <cstdio>
#include <cstring>

#include "common/diagnostic.h"
#include "common/folders.h"
#include "common/platform.h"
#include "scan/walk.h"

#ifndef TOLVANE_VERSION
#define TOLVANE_VERSION "unknown"
#endif

namespace tolvane {
namespace {

constexpr char USAGE[] =
    "Usage: tolvane-scan [OPTION]... [IMAGE|FOLDER]...\n"
    "Check Famicom Disk System disk images with tolvane's walk: each IMAGE named,\n"
    "and every file whose name ends in .fds, in any case, in each FOLDER and the\n"
    "folders below it; the current folder when nothing is named. Each image that\n"
    "needs attention is named with tolvane's status and diagnostics, and a note\n"
    "when its bytes tell the case; sound images pass in silence.\n"
    "\n"
    "  -H, --headered    walk an image that begins with the 16-byte header\n"
    "                    (FDS and 0x1A) from its 17th byte, as tolvane walks a\n"
    "                    copy without the header\n"
    "      --fixed=DIR   for an image with a header or its last side cut short,\n"
    "                    write a copy without the header, padded with zeros to\n"
    "                    whole sides, to DIR/PATH, and check the copy too\n"
    "  -o, --output=DIR  write each image's listing, as tolvane writes it, to\n"
    "                    DIR/PATH.txt, PATH being the image's path below the\n"
    "                    folder named (an image named alone: its own name)\n"
    "  -v, --verbose     name each sound image too, as PATH: OK\n"
    "      --json        tell each image's verdict as one JSON object a line,\n"
    "                    sound images too, then the count (man tolvane-scan)\n"
    "      --sides       with --json, each image's sides and files too (as\n"
    "                    with -o)\n"
    "      --help        display this help and exit\n"
    "      --version     output version information and exit\n"
    "\n"
    "Exit status: 0 if every image is sound, 1 if some need attention,\n"
    "2 if trouble (an option, a name, a folder, a listing or a copy).\n"
    "Full documentation: man tolvane-scan\n";

constexpr char TRY_HELP[] = "Try 'tolvane-scan --help' for more information.\n";

// The long options, which may be shortened to any unambiguous prefix.
enum LongOption {
  LONG_OUTPUT,
  LONG_FIXED,
  LONG_HEADERED,
  LONG_VERBOSE,
  LONG_JSON,
  LONG_SIDES,
  LONG_HELP,
  LONG_VERSION,
  LONG_COUNT
};
constexpr const char *LONG_NAMES[LONG_COUNT] = {"output", "fixed", "headered", "verbose",
                                                "json",   "sides", "help",     "version"};

Parsed usage_error() {
  write_error_text("%s", TRY_HELP);
  return PARSED_EXIT_TROUBLE;
}

// An option the scan does not know, in `word`: when a file of that name is
// there (a wildcard met it, say), says how to name it, as rm does.
Parsed unknown_option(const char *word) {
  FileIdentity identity{0, 0};
  bool is_folder = false;
  if (identity_of_path(word, &identity, &is_folder) == 0)
    write_error_text("tolvane-scan: to check the file '%s', name it after '--', or as '.%c%s'\n",
                     word, PATH_SEPARATOR, word);
  return usage_error();
}

Parsed print_help() {
  std::fputs(USAGE, stdout);
  return PARSED_EXIT_OK;
}

Parsed print_version() {
  std::fputs("tolvane-scan (tolvane) " TOLVANE_VERSION
             "\n"
             "This is free software under the MIT licence: you may change and share it.\n"
             "There is NO WARRANTY, to the extent permitted by law.\n",
             stdout);
  return PARSED_EXIT_OK;
}

// Reads one long option, `--` already passed over; `*next` is the index of
// the argument after it, moved on when the option takes that one.
Parsed read_long_option(Options &options, int argc, char **argv, int *next) {
  const char *const word = argv[*next - 1] + 2;
  const char *const equals = std::strchr(word, '=');
  const std::size_t length =
      equals != nullptr ? static_cast<std::size_t>(equals - word) : std::strlen(word);
  int found = -1;
  for (int option = 0; option < LONG_COUNT; ++option) {
    if (std::strncmp(LONG_NAMES[option], word, length) != 0) continue;
    // An exact name wins over the longer names it begins.
    if (std::strlen(LONG_NAMES[option]) == length) {
      found = option;
      break;
    }
    if (found >= 0) {
      write_error_text("tolvane-scan: option '--%.*s' is ambiguous\n", static_cast<int>(length),
                       word);
      return usage_error();
    }
    found = option;
  }
  if (found < 0) {
    write_error_text("tolvane-scan: unrecognized option '--%s'\n", word);
    return unknown_option(word - 2);
  }
  const char *const name = LONG_NAMES[found];
  if (found == LONG_OUTPUT || found == LONG_FIXED) {
    const char *&folder = found == LONG_OUTPUT ? options.output : options.fixed;
    if (equals != nullptr) {
      folder = equals + 1;
    } else if (*next < argc) {
      folder = argv[(*next)++];
    } else {
      write_error_text("tolvane-scan: option '--%s' requires an argument\n", name);
      return usage_error();
    }
    return PARSED_RUN;
  }
  if (equals != nullptr) {
    write_error_text("tolvane-scan: option '--%s' doesn't allow an argument\n", name);
    return usage_error();
  }
  if (found == LONG_HELP) return print_help();
  if (found == LONG_VERSION) return print_version();
  bool *const flags[LONG_COUNT] = {nullptr,          nullptr,       &options.headered,
                                   &options.verbose, &options.json, &options.sides};
  *flags[found] = true;
  return PARSED_RUN;
}

}  // namespace

Parsed read_command_line(int argc, char **argv, Options &options) {
  bool options_end = false;
  for (int next = 1; next < argc;) {
    char *const word = argv[next++];
    if (options_end || word[0] != '-' || word[1] == '\0') {
      options.operands[options.count++] = word;  // "-" too: a file called so
    } else if (std::strcmp(word, "--") == 0) {
      options_end = true;
    } else if (word[1] == '-') {
      const Parsed parsed = read_long_option(options, argc, argv, &next);
      if (parsed != PARSED_RUN) return parsed;
    } else {
      // Short options, several in one word: -v, -H, -o DIR, -oDIR, -vo DIR.
      for (const char *letter = word + 1; *letter != '\0'; ++letter) {
        if (*letter == 'v') {
          options.verbose = true;
        } else if (*letter == 'H') {
          options.headered = true;
        } else if (*letter == 'o') {
          if (letter[1] != '\0') {
            options.output = letter + 1;
          } else if (next < argc) {
            options.output = argv[next++];
          } else {
            write_error_text("tolvane-scan: option requires an argument -- 'o'\n");
            return usage_error();
          }
          break;
        } else {
          write_error_text("tolvane-scan: invalid option -- '%c'\n", *letter);
          return unknown_option(word);
        }
      }
    }
  }
  if (options.output != nullptr && options.output[0] == '\0') {
    write_error_text("tolvane-scan: -o needs a folder, not an empty name\n");
    return usage_error();
  }
  if (options.sides && !options.json) {
    write_error_text("tolvane-scan: --sides tells the sides in JSON: it needs --json\n");
    return usage_error();
  }
  if (options.fixed != nullptr && options.fixed[0] == '\0') {
    write_error_text("tolvane-scan: --fixed needs a folder, not an empty name\n");
    return usage_error();
  }
  return PARSED_RUN;
}

bool files_stay_apart(const Options &options) {
  if (options.output != nullptr && options.fixed != nullptr) {
    // One folder for both, as cp refuses to copy a folder into itself.
    FileIdentity listings{0, 0};
    FileIdentity copies{0, 0};
    bool is_folder = false;
    const bool same = std::strcmp(options.output, options.fixed) == 0 ||
                      (identity_of_path(options.output, &listings, &is_folder) == 0 &&
                       identity_of_path(options.fixed, &copies, &is_folder) == 0 &&
                       same_identity(listings, copies));
    if (same) {
      write_error_text(
          "tolvane-scan: -o '%s' and --fixed '%s' name one folder: a listing and a copy could "
          "share a file\n",
          options.output, options.fixed);
      return false;
    }
  }
  if (options.count < 2) return true;
  for (int i = 0; i < options.count; ++i) {
    const char *const operand = options.operands[i];
    FileIdentity identity{0, 0};
    bool folder = false;
    if (identity_of_path(operand, &identity, &folder) == 0 && folder) {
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

}  // namespace tolvane
