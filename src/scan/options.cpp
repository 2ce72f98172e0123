// tolvane-scan's command line: its options, operands, help and version.
#include "scan/options.h"

#include <cstdio>
#include <cstring>

#include "common/diagnostic.h"
#include "platform/folders.h"
#include "platform/platform.h"

#ifndef TOLVANE_VERSION
// Used unless the build defines its own. It must be a string literal, since print_version() joins
// it to the literals around it.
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
    "  -v, --verbose     name each sound image too, as PATH: OK, and with --dat\n"
    "                    each image's game, and each game of the catalogue\n"
    "                    that no image is\n"
    "      --hashes      tell the size, CRC32, MD5 and SHA-1 of each image's disk\n"
    "                    (past its header, if any) and of a headered file\n"
    "      --dat=FILE    identify each image in the catalogue FILE (Logiqx XML or\n"
    "                    clrmamepro DAT; may be given again): an image it does\n"
    "                    not hold, or names otherwise, needs attention, and the\n"
    "                    count tells its games that no image is\n"
    "      --json        tell each image's verdict as one JSON object a line,\n"
    "                    sound images too, then the count (man tolvane-scan)\n"
    "      --sides       with --json, each image's sides and files too (as\n"
    "                    with -o)\n"
    "      --help        display this help and exit\n"
    "      --version     output version information and exit\n"
    "\n"
    "Exit status: 0 if every image is sound, 1 if some need attention (or games\n"
    "of the catalogue are missing),\n"
    "2 if trouble (an option, a name, a folder, a listing or a copy).\n"
    "Full documentation: man tolvane-scan\n";

// The long options, which may be shortened to any unambiguous prefix.
enum LongOption {
  LONG_OUTPUT,
  LONG_FIXED,
  LONG_HEADERED,
  LONG_VERBOSE,
  LONG_JSON,
  LONG_SIDES,
  LONG_HASHES,
  LONG_DAT,
  LONG_HELP,
  LONG_VERSION,
  LONG_COUNT
};
constexpr const char *LONG_NAMES[LONG_COUNT] = {
    "output", "fixed", "headered", "verbose", "json", "sides", "hashes", "dat", "help", "version"};

Parsed usage_error(Options &options) {
  options.try_help = true;
  return PARSED_EXIT_TROUBLE;
}

// An option the scan does not know, in `word`: when a file of that name is
// there (a wildcard met it, say), says how to name it, as rm does.
Parsed unknown_option(Options &options, const char *word) {
  FileIdentity identity{0, 0};
  bool is_folder = false;
  if (identity_of_path(word, &identity, &is_folder) == 0)
    add_message(options.refused, "to check the file '%s', name it after '--', or as '.%c%s'", word,
                PATH_SEPARATOR, word);
  return usage_error(options);
}

Parsed print_help() {
  std::fputs(USAGE, stdout);
  return PARSED_EXIT_OK;
}

Parsed print_version() {
  std::fputs("tolvane-scan (tolvane) " TOLVANE_VERSION
             "\n"
             "This is free software under the MIT licence: you may change and share it.\n"
             "There is NO WARRANTY, to the extent permitted by law.",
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
      add_message(options.refused, "option '--%.*s' is ambiguous", static_cast<int>(length), word);
      return usage_error(options);
    }
    found = option;
  }
  if (found < 0) {
    add_message(options.refused, "unrecognized option '--%s'", word);
    return unknown_option(options, word - 2);
  }
  const char *const name = LONG_NAMES[found];
  if (found == LONG_OUTPUT || found == LONG_FIXED || found == LONG_DAT) {
    const char *argument = nullptr;
    if (equals != nullptr) {
      argument = equals + 1;
    } else if (*next < argc) {
      argument = argv[(*next)++];
    } else {
      add_message(options.refused, "option '--%s' requires an argument", name);
      return usage_error(options);
    }
    if (found == LONG_DAT)
      options.catalogues[options.catalogue_count++] = argument;
    else
      (found == LONG_OUTPUT ? options.output : options.fixed) = argument;
    return PARSED_RUN;
  }
  if (equals != nullptr) {
    add_message(options.refused, "option '--%s' doesn't allow an argument", name);
    return usage_error(options);
  }
  if (found == LONG_HELP) return print_help();
  if (found == LONG_VERSION) return print_version();
  bool *const flags[LONG_COUNT] = {nullptr,          nullptr,       &options.headered,
                                   &options.verbose, &options.json, &options.sides,
                                   &options.hashes};
  *flags[found] = true;
  return PARSED_RUN;
}

// True when a word of the command line before "--" reads as --json: no
// other long option begins as it does.
bool asks_for_json(int argc, char **argv) {
  for (int next = 1; next < argc; ++next) {
    const char *const word = argv[next];
    if (std::strcmp(word, "--") == 0) break;
    if (word[0] != '-' || word[1] != '-' || word[2] == '\0') continue;
    const char *const equals = std::strchr(word + 2, '=');
    const std::size_t length =
        equals != nullptr ? static_cast<std::size_t>(equals - word - 2) : std::strlen(word + 2);
    if (length > 0 && length <= 4 && std::memcmp(word + 2, "json", length) == 0) return true;
  }
  return false;
}

// Reads the command line; the trouble it ends with is said in `options`.
Parsed read_words(int argc, char **argv, Options &options) {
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
            add_message(options.refused, "option requires an argument -- 'o'");
            return usage_error(options);
          }
          break;
        } else {
          add_message(options.refused, "invalid option -- '%c'", *letter);
          return unknown_option(options, word);
        }
      }
    }
  }
  if (options.output != nullptr && options.output[0] == '\0') {
    add_message(options.refused, "-o needs a folder, not an empty name");
    return usage_error(options);
  }
  if (options.sides && !options.json) {
    add_message(options.refused, "--sides tells the sides in JSON: it needs --json");
    return usage_error(options);
  }
  for (int i = 0; i < options.catalogue_count; ++i) {
    if (options.catalogues[i][0] != '\0') continue;
    add_message(options.refused, "--dat needs a catalogue's file, not an empty name");
    return usage_error(options);
  }
  if (options.fixed != nullptr && options.fixed[0] == '\0') {
    add_message(options.refused, "--fixed needs a folder, not an empty name");
    return usage_error(options);
  }
  return PARSED_RUN;
}

}  // namespace

Parsed read_command_line(int argc, char **argv, Options &options) {
  const Parsed parsed = read_words(argc, argv, options);
  if (parsed == PARSED_EXIT_TROUBLE) options.json = asks_for_json(argc, argv);
  return parsed;
}

}  // namespace tolvane
