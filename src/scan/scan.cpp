// tolvane-scan: its options, the folders it walks, and what it says of each
// image. The walk of an image is tolvane's own (list_path); this file only
// decides which images to walk, where their listings go, and how their
// outcomes are told.
#include "scan/scan.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/diagnostic.h"
#include "common/output.h"
#include "common/platform.h"
#include "disk/layout.h"
#include "disk/listing.h"
#include "scan/notes.h"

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
    "  -o, --output=DIR  write each image's listing, as tolvane writes it, to\n"
    "                    DIR/PATH.txt, PATH being the image's path below the\n"
    "                    folder named (an image named alone: its own name)\n"
    "  -v, --verbose     name each sound image too, as PATH: OK\n"
    "      --help        display this help and exit\n"
    "      --version     output version information and exit\n"
    "\n"
    "Exit status: 0 if every image is sound, 1 if some need attention,\n"
    "2 if trouble (an option, a name, a folder or a listing).\n"
    "Full documentation: man tolvane-scan\n";

constexpr char TRY_HELP[] = "Try 'tolvane-scan --help' for more information.\n";

// Text that grows as needed: a path, an image's diagnostics, a line.
struct Text {
  char *data = nullptr;
  std::size_t length = 0;
  std::size_t room = 0;
};

// Memory for a path or a line is all the scan ever asks for: without it there
// is no going on.
[[noreturn]] void out_of_memory() {
  write_error_text("tolvane-scan: out of memory\n");
  std::exit(SCAN_TROUBLE);
}

// Makes room for `more` bytes and a terminator after the text.
void reserve(Text &text, std::size_t more) {
  if (text.length + more + 1 <= text.room) return;
  std::size_t room = text.room == 0 ? 256 : text.room;
  while (room < text.length + more + 1) room *= 2;
  auto *const grown = static_cast<char *>(std::realloc(text.data, room));
  if (grown == nullptr) out_of_memory();
  text.data = grown;
  text.room = room;
}

void append(Text &text, const char *bytes, std::size_t length) {
  reserve(text, length);
  std::memcpy(text.data + text.length, bytes, length);
  text.length += length;
  text.data[text.length] = '\0';
}

void append(Text &text, const char *string) { append(text, string, std::strlen(string)); }

TOLVANE_PRINTF_LIKE(2, 0)
void append_format(Text &text, const char *format, std::va_list arguments) {
  std::va_list measuring;
  va_copy(measuring, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (length < 0) return;
  reserve(text, static_cast<std::size_t>(length));
  std::vsnprintf(text.data + text.length, static_cast<std::size_t>(length) + 1, format, arguments);
  text.length += static_cast<std::size_t>(length);
}

// Cuts the text back to its first `length` bytes.
void cut(Text &text, std::size_t length) {
  text.length = length;
  if (text.data != nullptr) text.data[length] = '\0';
}

// A folder of the listings' tree under -o, made when the first listing in it
// is written, with the folders above it: a folder of no image gets none.
struct ListingFolder {
  ListingFolder *parent;    // null for the one the operand's listings start in
  std::size_t path_length;  // how much of the scan's path names this folder
  bool made;
};

// The progress line on a terminal: shown once a scan has run a second,
// rewritten at most ten times a second, and cleared before any other line.
struct Progress {
  bool enabled;               // standard error is a terminal
  std::int64_t started;       // when the scan began, in milliseconds
  std::int64_t shown_at;      // when the line was last written
  std::size_t shown_columns;  // the width of the line shown, 0 when none is
};

struct Scan {
  bool verbose = false;
  const char *output = nullptr;  // -o DIR, or null
  std::FILE *discard = nullptr;  // the null device: takes the listings nobody keeps
  bool out_is_terminal = false;  // paths reach it made safe
  Progress progress{};
  unsigned long images = 0;
  unsigned long attention = 0;
  bool trouble = false;

  Text path;                    // the image or folder at hand, the operand first
  std::size_t below_start = 0;  // where its path below the operand starts
  Text listing;                 // the path of a listing or of its folder
  Text messages;                // the image's diagnostics, each ended by a NUL
  std::int64_t failed_at = -1;  // where the bytes of its last diagnostic are
  Text line;                    // a line of standard output being made
};

// Blanks the progress line, if one is shown, and leaves the cursor at its start.
void clear_progress(Scan &scan) {
  Progress &progress = scan.progress;
  if (progress.shown_columns == 0) return;
  char blank[128];
  const int length =
      std::snprintf(blank, sizeof blank, "\r%*s\r", static_cast<int>(progress.shown_columns), "");
  if (length > 0 && static_cast<std::size_t>(length) < sizeof blank)
    write_standard_error(blank, static_cast<std::size_t>(length));
  progress.shown_columns = 0;
}

void show_progress(Scan &scan) {
  Progress &progress = scan.progress;
  if (!progress.enabled) return;
  const std::int64_t now = monotonic_milliseconds();
  if (now - progress.started < 1000 || now - progress.shown_at < 100) return;
  char text[100];
  const int length =
      std::snprintf(text, sizeof text, "\rtolvane-scan: %lu images, %lu need attention",
                    scan.images, scan.attention);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) return;
  // The new line covers the old one: it is never shorter, as its numbers only grow.
  write_standard_error(text, static_cast<std::size_t>(length));
  progress.shown_columns = static_cast<std::size_t>(length) - 1;
  progress.shown_at = now;
}

// One line of trouble of the scan's own on standard error, after the lines
// already given to standard output; the scan goes on.
TOLVANE_PRINTF_LIKE(2, 3)
// NOLINTNEXTLINE(cert-dcl50-cpp): C variadic, so that its formats are checked
void trouble(Scan &scan, const char *format, ...) {
  clear_progress(scan);
  std::fflush(stdout);
  Text &line = scan.line;
  cut(line, 0);
  append(line, "tolvane-scan: ");
  std::va_list arguments;
  va_start(arguments, format);
  append_format(line, format, arguments);
  va_end(arguments);
  write_error_text("%s\n", line.data);
  scan.trouble = true;
}

// Writes "PATH: " and `body` as one line of standard output: on a terminal
// with every control character and every byte that is not UTF-8 as '?', so
// that neither a name nor a diagnostic can drive it; elsewhere as bytes.
void say(Scan &scan, const char *body, std::size_t body_length) {
  clear_progress(scan);
  Text &line = scan.line;
  cut(line, 0);
  append(line, scan.path.data, scan.path.length);
  append(line, ": ");
  append(line, body, body_length);
  if (scan.out_is_terminal) cut(line, make_terminal_safe(line.data, line.length));
  append(line, "\n");
  write_text(stdout, line.data, line.length);
}

void say(Scan &scan, const char *body) { say(scan, body, std::strlen(body)); }

// The reporter of the walks: each diagnostic kept for the image's lines.
TOLVANE_PRINTF_LIKE(3, 0)
void keep_diagnostic(void *context, std::int64_t at, const char *format, std::va_list arguments) {
  Scan &scan = *static_cast<Scan *>(context);
  append_format(scan.messages, format, arguments);
  append(scan.messages, "", 1);
  scan.failed_at = at;
}

// Walks the image at the scan's path into `out`.
ExitStatus walk_image(Scan &scan, std::FILE *out, std::int64_t *size) {
  cut(scan.messages, 0);
  scan.failed_at = -1;
  std::clearerr(out);
  return list_path(scan.path.data, out, NAMES_RAW, Reporter{keep_diagnostic, &scan}, size);
}

// Makes `folder` of the listings' tree, and the folders above it.
bool make_listing_folder(Scan &scan, ListingFolder *folder) {
  if (folder->made) return true;
  if (folder->parent != nullptr && !make_listing_folder(scan, folder->parent)) return false;
  Text &name = scan.listing;
  cut(name, 0);
  append(name, scan.output);
  if (folder->path_length > scan.below_start) {
    append(name, &PATH_SEPARATOR, 1);
    append(name, scan.path.data + scan.below_start, folder->path_length - scan.below_start);
  }
  const int error = make_folder(name.data);
  if (error != 0) {
    trouble(scan, "cannot make folder '%s': %s", name.data, std::strerror(error));
    return false;
  }
  folder->made = true;
  return true;
}

// Opens the file that takes the listing of the image at the scan's path, in
// `folder`, as a text stream like tolvane's standard output; null on trouble.
std::FILE *open_listing(Scan &scan, ListingFolder *folder) {
  if (!make_listing_folder(scan, folder)) return nullptr;
  Text &name = scan.listing;
  cut(name, 0);
  append(name, scan.output);
  append(name, &PATH_SEPARATOR, 1);
  append(name, scan.path.data + scan.below_start, scan.path.length - scan.below_start);
  append(name, ".txt");
  errno = 0;
  std::FILE *const listing = std::fopen(name.data, "w");
  if (listing == nullptr)
    trouble(scan, "cannot write listing '%s': %s", name.data,
            std::strerror(errno != 0 ? errno : EIO));
  return listing;
}

// Walks the image at the scan's path, keeps its listing under -o, and says
// what needs saying of it.
void check_image(Scan &scan, ListingFolder *folder) {
  ++scan.images;
  std::int64_t size = -1;
  ExitStatus status = EXIT_WRITE_ERROR;
  if (scan.output != nullptr) {
    std::FILE *const listing = open_listing(scan, folder);
    if (listing != nullptr) {
      status = walk_image(scan, listing, &size);
      // The reason of a failed write, or else of a failed close.
      const bool lost = std::ferror(listing) != 0;
      int reason = lost ? errno : 0;
      errno = 0;
      const bool closed = std::fclose(listing) == 0;
      if (!closed && reason == 0) reason = errno;
      if (lost || !closed) {
        trouble(scan, "cannot write listing '%s': %s", scan.listing.data,
                std::strerror(reason != 0 ? reason : EIO));
        // A listing cut short is no listing: it goes, and the image is
        // judged by a walk of its own.
        std::remove(scan.listing.data);
        status = EXIT_WRITE_ERROR;
      }
    }
  }
  // Without -o, or with no listing to keep, the listing goes nowhere.
  if (status == EXIT_WRITE_ERROR) status = walk_image(scan, scan.discard, &size);
  if (status == EXIT_WRITE_ERROR) {
    trouble(scan, "cannot check '%s': the null device took no listing", scan.path.data);
    return;
  }
  // A status other than 0, a diagnostic, or nothing listed: only an image of
  // less than one side lists nothing with status 0.
  const bool needs_attention = status != EXIT_OK || scan.messages.length > 0 || size < SIDE_SIZE;
  if (!needs_attention) {
    if (scan.verbose) say(scan, "OK");
    show_progress(scan);
    return;
  }
  ++scan.attention;
  Text body;
  for (std::size_t at = 0; at < scan.messages.length;) {
    const char *const message = scan.messages.data + at;
    const std::size_t length = std::strlen(message);
    at += length + 1;
    // The message's own line end is the line's.
    cut(body, 0);
    char status_text[32];
    std::snprintf(status_text, sizeof status_text, "status %d: ", static_cast<int>(status));
    append(body, status_text);
    append(body, message, length > 0 && message[length - 1] == '\n' ? length - 1 : length);
    say(scan, body.data, body.length);
  }
  const Notes notes = find_notes(scan.path.data, ImageOutcome{status, size, scan.failed_at});
  for (std::size_t i = 0; i < notes.count; ++i) {
    cut(body, 0);
    append(body, "note: ");
    append(body, notes.text[i]);
    say(scan, body.data, body.length);
  }
  std::free(body.data);
  show_progress(scan);
}

// True when `name` ends in ".fds", in any case.
bool has_image_name(const char *name) {
  const std::size_t length = std::strlen(name);
  if (length < 4) return false;
  const char *const end = name + length - 4;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return end[0] == '.' && lower(end[1]) == 'f' && lower(end[2]) == 'd' && lower(end[3]) == 's';
}

int by_name(const void *left, const void *right) {
  return std::strcmp(static_cast<const FolderEntry *>(left)->name,
                     static_cast<const FolderEntry *>(right)->name);
}

// Adds `name` to the scan's path, after a separator unless the path ends in one.
void enter(Scan &scan, const char *name) {
  if (scan.path.length > 0 && !is_path_separator(scan.path.data[scan.path.length - 1]))
    append(scan.path, &PATH_SEPARATOR, 1);
  append(scan.path, name);
}

// Checks the images in the folder at the scan's path and in the folders below
// it, in the order of their names byte by byte. Symbolic links to folders are
// not followed, so no walk can loop.
void check_folder(Scan &scan, ListingFolder *folder) {
  FolderEntry *entries = nullptr;
  std::size_t count = 0;
  const int error = read_folder(scan.path.data, &entries, &count);
  if (error != 0) {
    if (error == ENOMEM) out_of_memory();
    trouble(scan, "cannot read folder '%s': %s", scan.path.data, std::strerror(error));
    return;
  }
  // An empty folder has no array to sort.
  if (count > 1) std::qsort(entries, count, sizeof *entries, by_name);
  const std::size_t length = scan.path.length;
  for (std::size_t i = 0; i < count; ++i) {
    enter(scan, entries[i].name);
    if (entries[i].is_folder) {
      ListingFolder below{folder, scan.path.length, false};
      check_folder(scan, &below);
    } else if (has_image_name(entries[i].name)) {
      check_image(scan, folder);
    }
    cut(scan.path, length);
  }
  free_folder_entries(entries, count);
}

// Checks what `operand` names: a folder's images, or the image itself.
void check_operand(Scan &scan, const char *operand) {
  PathKind kind = PATH_OTHER;
  const int error = path_kind(operand, &kind);
  if (error != 0) {
    trouble(scan, "cannot access '%s': %s", operand, std::strerror(error));
    return;
  }
  cut(scan.path, 0);
  append(scan.path, operand);
  ListingFolder top{nullptr, scan.path.length, false};
  if (kind == PATH_FOLDER) {
    // Paths below the folder start after it and its separator.
    scan.below_start = scan.path.length;
    if (scan.below_start > 0 && !is_path_separator(operand[scan.below_start - 1]))
      ++scan.below_start;
    top.path_length = scan.below_start;
    check_folder(scan, &top);
  } else {
    // An image named alone: its listing is called by its own name.
    std::size_t name = scan.path.length;
    while (name > 0 && !is_path_separator(operand[name - 1])) --name;
    scan.below_start = name;
    top.path_length = name;
    check_image(scan, &top);
  }
}

// The text after the last separator of `path`.
const char *last_name(const char *path) {
  const char *name = path;
  for (const char *c = path; *c != '\0'; ++c)
    if (is_path_separator(*c)) name = c + 1;
  return name;
}

// Under -o, no two images may share a listing file: one folder alone, or
// image files of distinct names.
bool listings_stay_apart(int count, char **operands) {
  if (count < 2) return true;
  for (int i = 0; i < count; ++i) {
    PathKind kind = PATH_OTHER;
    if (path_kind(operands[i], &kind) == 0 && kind == PATH_FOLDER) {
      write_error_text("tolvane-scan: with -o, a folder must be named alone: '%s'\n", operands[i]);
      return false;
    }
    for (int j = 0; j < i; ++j) {
      if (std::strcmp(last_name(operands[i]), last_name(operands[j])) == 0) {
        write_error_text("tolvane-scan: with -o, '%s' and '%s' would share a listing\n",
                         operands[j], operands[i]);
        return false;
      }
    }
  }
  return true;
}

// The outcome of reading the command line.
enum Parsed { PARSED_RUN, PARSED_EXIT_OK, PARSED_EXIT_TROUBLE };

// The long options, which may be shortened to any unambiguous prefix.
enum LongOption { LONG_OUTPUT, LONG_VERBOSE, LONG_HELP, LONG_VERSION, LONG_COUNT };
constexpr const char *LONG_NAMES[LONG_COUNT] = {"output", "verbose", "help", "version"};

Parsed usage_error() {
  write_error_text("%s", TRY_HELP);
  return PARSED_EXIT_TROUBLE;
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
Parsed read_long_option(Scan &scan, int argc, char **argv, int *next) {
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
    return usage_error();
  }
  const char *const name = LONG_NAMES[found];
  if (found == LONG_OUTPUT) {
    if (equals != nullptr) {
      scan.output = equals + 1;
    } else if (*next < argc) {
      scan.output = argv[(*next)++];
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
  scan.verbose = true;
  return PARSED_RUN;
}

// Reads the options, which may stand anywhere before "--" (as GNU getopt
// reads them), into `scan`, and the operands into `operands`.
Parsed read_command_line(Scan &scan, int argc, char **argv, char **operands, int *count) {
  bool options_end = false;
  for (int next = 1; next < argc;) {
    char *const word = argv[next++];
    if (options_end || word[0] != '-' || word[1] == '\0') {
      operands[(*count)++] = word;  // "-" too: a file called so
    } else if (std::strcmp(word, "--") == 0) {
      options_end = true;
    } else if (word[1] == '-') {
      const Parsed parsed = read_long_option(scan, argc, argv, &next);
      if (parsed != PARSED_RUN) return parsed;
    } else {
      // Short options, several in one word: -v, -o DIR, -oDIR, -vo DIR.
      for (const char *letter = word + 1; *letter != '\0'; ++letter) {
        if (*letter == 'v') {
          scan.verbose = true;
        } else if (*letter == 'o') {
          if (letter[1] != '\0') {
            scan.output = letter + 1;
          } else if (next < argc) {
            scan.output = argv[next++];
          } else {
            write_error_text("tolvane-scan: option requires an argument -- 'o'\n");
            return usage_error();
          }
          break;
        } else {
          write_error_text("tolvane-scan: invalid option -- '%c'\n", *letter);
          return usage_error();
        }
      }
    }
  }
  if (scan.output != nullptr && scan.output[0] == '\0') {
    write_error_text("tolvane-scan: -o needs a folder, not an empty name\n");
    return usage_error();
  }
  return PARSED_RUN;
}

}  // namespace

ScanStatus scan(int argc, char **argv) {
  Scan scan;
  // Room for every operand: never more than the arguments.
  char **const operands =
      static_cast<char **>(std::malloc(sizeof(char *) * static_cast<std::size_t>(argc + 1)));
  if (operands == nullptr) out_of_memory();
  int count = 0;
  const Parsed parsed =
      argc > 0 ? read_command_line(scan, argc, argv, operands, &count) : PARSED_RUN;
  if (parsed != PARSED_RUN) {
    std::free(operands);
    if (!close_standard_output()) {
      write_error_text("tolvane-scan: cannot write standard output\n");
      return SCAN_TROUBLE;
    }
    return parsed == PARSED_EXIT_OK ? SCAN_SOUND : SCAN_TROUBLE;
  }
  static char current_folder[] = ".";
  if (count == 0) operands[count++] = current_folder;
  if (scan.output != nullptr && !listings_stay_apart(count, operands)) {
    std::free(operands);
    return SCAN_TROUBLE;
  }
  scan.discard = open_null_output();
  if (scan.discard == nullptr) {
    write_error_text("tolvane-scan: cannot open the null device: %s\n", std::strerror(errno));
    std::free(operands);
    return SCAN_TROUBLE;
  }
  scan.out_is_terminal = is_terminal(stdout);
  scan.progress.enabled = is_terminal(stderr);
  scan.progress.started = scan.progress.enabled ? monotonic_milliseconds() : 0;
  for (int i = 0; i < count; ++i) check_operand(scan, operands[i]);
  clear_progress(scan);
  std::fclose(scan.discard);
  std::free(operands);
  std::free(scan.path.data);
  std::free(scan.listing.data);
  std::free(scan.messages.data);
  std::free(scan.line.data);
  if (!close_standard_output()) {
    write_error_text("tolvane-scan: cannot write standard output\n");
    return SCAN_TROUBLE;
  }
  if (scan.attention > 0)
    write_error_text("tolvane-scan: %lu of %lu images need attention\n", scan.attention,
                     scan.images);
  if (scan.trouble) return SCAN_TROUBLE;
  return scan.attention > 0 ? SCAN_ATTENTION : SCAN_SOUND;
}

}  // namespace tolvane
