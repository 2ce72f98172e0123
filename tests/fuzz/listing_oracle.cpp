// A parser of the listing that knows only its printed shape, not the walk.
#include "fuzz/listing_oracle.h"

#include <cstddef>

#include "image_format.h"

namespace tolvane::testing {
namespace {

// A cursor over the text with the small matchers the line shapes need.
struct Reader {
  explicit Reader(const std::string &source) : text(source) {}

  // Held by reference, so the string must outlive the reader; each use below passes a named
  // string, not a temporary.
  const std::string &text;
  std::size_t at = 0;
  std::string error;

  bool done() const { return at >= text.size(); }
  // Returns false so that a matcher can end with `return fail(...)` and stop an && chain. The
  // first message is kept, since later ones would only follow from it.
  bool fail(const std::string &what) {
    if (error.empty()) error = what + " at byte " + std::to_string(at);
    return false;
  }
  // Needs `at` to be no greater than the text's size, or compare throws. Near the end compare sees
  // only the bytes that are left, so a literal that is cut short does not match.
  bool peek(const std::string &literal) const {
    return text.compare(at, literal.size(), literal) == 0;
  }
  // The cursor moves only on a full match, so a failure reports where the literal should have
  // begun.
  bool literal(const std::string &expected) {
    if (!peek(expected)) return fail("expected \"" + expected + "\"");
    at += expected.size();
    return true;
  }
  // Exactly `digits` uppercase hexadecimal digits.
  bool hex(std::size_t digits, long &value) {
    value = 0;
    for (std::size_t i = 0; i < digits; ++i, ++at) {
      if (done()) return fail("hex digit missing");
      const char c = text[at];
      const long digit = (c >= '0' && c <= '9')   ? c - '0'
                         : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                  : -1;
      if (digit < 0) return fail("not an uppercase hex digit");
      // "02FF" goes 0, 2, 47, 767.
      value = value * 16 + digit;
    }
    return true;
  }
  // Plain decimal without leading zeros.
  bool decimal(long &value) {
    const std::size_t start = at;
    value = 0;
    // The bound on `value` keeps a long run of digits from overflowing: "1234567" stops at 123456
    // and leaves the 7 for the next matcher to refuse.
    while (!done() && text[at] >= '0' && text[at] <= '9' && value < 100000)
      value = value * 10 + (text[at++] - '0');
    if (at == start) return fail("decimal missing");
    // A lone "0" passes, "07" does not.
    if (text[start] == '0' && at - start > 1) return fail("leading zero");
    return true;
  }
  // A text field printed space-padded to `width`: `width` bytes, none of
  // them zero. Which of the trailing spaces are padding cannot be told, since
  // a name may hold spaces itself, so only the width and the zero bytes are
  // checked.
  bool field(std::size_t width) {
    for (std::size_t i = 0; i < width; ++i, ++at) {
      if (done()) return fail("field cut short");
      if (text[at] == '\0') return fail("zero byte in a name");
    }
    return true;
  }
};

// Reads the line and the separator under it as one unit. `files` goes back to the caller as the
// limit on file lines; maker and version are checked for shape only.
bool disk_line(Reader &r, long &files) {
  long maker = 0, version = 0;
  if (!r.literal("DISK '") || !r.field(4) || !r.literal("'  Side ")) return false;
  if (r.done() || (r.text[r.at] != 'A' && r.text[r.at] != 'B')) return r.fail("side letter");
  ++r.at;
  if (!r.literal("  Files ") || !r.decimal(files)) return false;
  if (files > 255) return r.fail("file count above 255");
  return r.literal("  Maker $") && r.hex(2, maker) && r.literal("  Version $") &&
         r.hex(2, version) && r.literal("\n") && r.literal(SEPARATOR);
}

bool file_line(Reader &r) {
  long number = 0, id = 0, load = 0, end = 0, kind = 0;
  // The number has three digits, zeros in front included, so decimal() would refuse it.
  for (int i = 0; i < 3; ++i, ++r.at)
    if (r.done() || r.text[r.at] < '0' || r.text[r.at] > '9') return r.fail("file number");
  // The loop left the cursor just past the digits, so they start at r.at - 3: "007" gives 7. All
  // three are known to be digits, so stol cannot throw.
  number = std::stol(r.text.substr(r.at - 3, 3));
  if (number > 255) return r.fail("file number above 255");
  if (!r.literal(" $") || !r.hex(2, id) || !r.literal(" '") || !r.field(8) || !r.literal("' $") ||
      !r.hex(4, load) || !r.literal("-$"))
    return false;
  // The end address is load + size - 1 in 32 bits: -1 prints as eight
  // digits, past 0xFFFF as five.
  if (r.peek("FFFFFFFF")) {
    r.at += 8;
    end = -1;
  } else if (r.at + 5 <= r.text.size() && r.text[r.at] == '1' && r.text[r.at + 4] != ' ') {
    if (!r.hex(5, end)) return false;
  } else if (!r.hex(4, end)) {
    return false;
  }
  // Undoes the end address formula: load FFFF and end 10000 give size 2, load 0 and end -1 give 0.
  const long size = end - load + 1;
  if (size < 0 || size > 0xFFFF) return r.fail("end address does not follow from a 16-bit size");
  if (!r.literal(" [")) return false;
  // Each name is matched with its closing bracket, so a longer word is refused. Kinds 0 to 2 have
  // names; only higher ones may appear as a number, such as "$33?]".
  if (r.peek("CODE]"))
    r.at += 5;
  else if (r.peek("TILES]"))
    r.at += 6;
  else if (r.peek("PICTURE]"))
    r.at += 8;
  else if (!r.literal("$") || !r.hex(2, kind) || !r.literal("?]"))
    return false;
  else if (kind < 3)
    return r.fail("named kind printed as a number");
  return r.literal("\n");
}

std::string check_out(std::int64_t image_size, int status, const std::string &out) {
  Reader r{out};
  // The division drops a partial side at the end, which must not be listed.
  const std::int64_t sides = image_size / SIDE_BYTES;
  std::int64_t listed = 0;
  bool open_side = false;
  while (!r.done()) {
    long files = 0;
    if (!disk_line(r, files)) return r.error;
    ++listed;
    long lines = 0;
    // File lines run until a separator closes the side or the text ends. Counting them as they are
    // read stops at the first line too many.
    while (!r.done() && !r.peek(SEPARATOR)) {
      if (!file_line(r)) return r.error;
      if (++lines > files) return "more file lines than the side announces";
    }
    // The text ended before a closing separator, which only statuses 6 and 7 may cause.
    if (r.done()) {
      open_side = true;
      break;
    }
    // The loop ended on a successful peek, so this cannot fail and only moves the cursor.
    r.literal(SEPARATOR);
  }
  if (listed > sides) return "more sides listed than the image holds";
  // A side that fails inside its entries is left open; every other outcome
  // closes each side it started.
  const bool entry_failure = status == 6 || status == 7;
  if (open_side != entry_failure) return open_side ? "side left open" : "failing side was closed";
  if (status == 0 && listed != sides) return "a whole side was not listed";
  // A header failure belongs to a side that has no disk line yet, so at least one must be missing:
  // with two sides and a bad second header, listed is 1.
  if (status >= 3 && status <= 5 && listed >= sides) return "header failure after the last side";
  return "";
}

std::string check_err(std::int64_t image_size, int status, const std::string &err,
                      const std::string &program) {
  std::string rest = err;
  const std::string prefix = program + ": ";
  // An image 16 bytes longer than its whole sides must warn of "16 excessive bytes". The warning
  // is removed first, so the cases below compare only what follows it.
  const std::int64_t remainder = image_size % SIDE_BYTES;
  if (remainder != 0) {
    const std::string warning = prefix + std::to_string(remainder) + " excessive bytes\n";
    if (rest.compare(0, warning.size(), warning) != 0) return "trailing-bytes warning missing";
    rest.erase(0, warning.size());
  }
  switch (status) {
    case 0: return rest.empty() ? "" : "diagnostic on a sound run";
    case 3: return rest == prefix + "Can't read disk header\n" ? "" : "wrong status 3 diagnostic";
    case 4: return rest == prefix + "Invalid disk header\n" ? "" : "wrong status 4 diagnostic";
    case 5:
      return rest == prefix + "Invalid file number header\n" ? "" : "wrong status 5 diagnostic";
    case 6:
    case 7: {
      // Status 6 concerns the entry's header block, whose sound code is 03, and status 7 its data
      // block, whose sound code is 04. Reporting the sound code as invalid is a contradiction.
      const std::string head = prefix + "Invalid file header $";
      if (rest.compare(0, head.size(), head) != 0) return "wrong entry diagnostic";
      const std::string code = rest.substr(head.size());
      if (code == "03\n" && status == 6) return "a sound header code reported";
      if (code == "04\n" && status == 7) return "a sound data code reported";
      // Tested before the two-digit parse, which would take the first FF and then fail on the
      // third F.
      if (code == "FFFFFFFF\n") return status == 7 ? "" : "end of image in a header";
      Reader r{code};
      long value = 0;
      // done() sets no error when text is left over, so the fixed words in front keep the result
      // from being empty, which would mean success.
      if (!r.hex(2, value) || !r.literal("\n") || !r.done()) return "entry diagnostic: " + r.error;
      return "";
    }
    // Status 9 lands here too: a read error is judged by check_failed_read, not by check_listing.
    default: return "undefined status " + std::to_string(status);
  }
}

}  // namespace

std::string check_listing(std::int64_t image_size, int status, const std::string &out,
                          const std::string &err, const std::string &program) {
  // Diagnostics go first because check_err refuses unknown statuses, which check_out does not look
  // for.
  std::string problem = check_err(image_size, status, err, program);
  if (problem.empty()) problem = check_out(image_size, status, out);
  return problem;
}

std::string check_failed_read(const WalkOutcome &sound, const WalkOutcome &failed,
                              std::int64_t image_size, const std::string &read_error,
                              const std::string &program) {
  // Identical results mean the failing byte was never needed; this holds for any status the sound
  // walk had.
  if (failed.status == sound.status && failed.out == sound.out && failed.err == sound.err)
    return "";
  if (failed.status != 9) return "a read error ended in status " + std::to_string(failed.status);
  const std::int64_t remainder = image_size % SIDE_BYTES;
  const std::string warning =
      remainder != 0 ? program + ": " + std::to_string(remainder) + " excessive bytes\n" : "";
  if (failed.err != warning + read_error) return "wrong diagnostics for a read error";
  // compare returns nonzero on a difference, so this demands that the failed listing be a prefix
  // of the sound one.
  if (failed.out.size() > sound.out.size() || sound.out.compare(0, failed.out.size(), failed.out))
    return "a read error changed the lines listed before it";
  // An empty listing is allowed, as the error may come before the first line.
  if (!failed.out.empty() && failed.out.back() != '\n') return "a read error cut a line";
  return "";
}

}  // namespace tolvane::testing
