// One image checked: walked, judged, its listing and copy written; the
// verdict returned.
#include "scan/image.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/array.h"
#include "disk/layout.h"
#include "disk/listing.h"
#include "disk/window.h"
#include "platform/platform.h"
#include "scan/archives.h"
#include "scan/fixed.h"
#include "scan/hashes.h"
#include "scan/notes.h"

namespace tolvane {
namespace {

// The reporter of the walks: each diagnostic kept in the judgement, without
// its line end.
TOLVANE_PRINTF_LIKE(3, 0)
void keep_diagnostic(void *context, std::int64_t at, const char *format, std::va_list arguments) {
  Judgement &judgement = *static_cast<Judgement *>(context);
  const std::size_t start = judgement.diagnostics.length;
  append_format(judgement.diagnostics, format, arguments);
  if (judgement.diagnostics.length > start &&
      judgement.diagnostics.data[judgement.diagnostics.length - 1] == '\n')
    cut(judgement.diagnostics, judgement.diagnostics.length - 1);
  append(judgement.diagnostics, "", 1);
  if (judgement.diagnostic_count < MAX_DIAGNOSTICS)
    judgement.places[judgement.diagnostic_count++] = at;
}

// The sink of the walk that keeps its sides and files in a judgement's Listed.
void keep_side(void *context, const SideHeader &side) {
  Listed &listed = *static_cast<Listed *>(context);
  if (!make_room_for(&listed.sides, &listed.side_room, listed.side_count, 1)) out_of_memory();
  listed.sides[listed.side_count++] = ListedSide{side, listed.file_count, 0};
}

void keep_file(void *context, const FileHeader &file) {
  Listed &listed = *static_cast<Listed *>(context);
  if (!make_room_for(&listed.files, &listed.file_room, listed.file_count, 1)) out_of_memory();
  listed.files[listed.file_count++] = file;
  if (listed.side_count > 0) ++listed.sides[listed.side_count - 1].file_count;
}

void clear(Judgement &judgement) {
  judgement.status = EXIT_OK;
  cut(judgement.diagnostics, 0);
  judgement.diagnostic_count = 0;
  judgement.notes = Notes{};
  judgement.needs_attention = false;
  judgement.cases = 0;
  judgement.unjudged = false;
  judgement.listed.side_count = 0;
  judgement.listed.file_count = 0;
}

// The first bytes of an image, read with one call, and the reader that
// serves the reads they hold from them: the front that tells of a header
// and the first side's header come from that one read.
constexpr std::size_t FRONT_SIZE = HEADER_SIZE + SIDE_HEADER_SIZE;
struct FrontCache {
  ImageReader image;
  std::uint8_t bytes[FRONT_SIZE];
  std::size_t got;  // how many came
  int error;        // why the read stopped short, 0 when it did not fail
};

std::size_t read_through_front(void *context, std::int64_t offset, void *buffer, std::size_t size,
                               int *error) {
  FrontCache &front = *static_cast<FrontCache *>(context);
  const auto end = offset + static_cast<std::int64_t>(size);
  // Within the front: the bytes read, and none past the image's end there.
  if (offset >= 0 && end <= static_cast<std::int64_t>(FRONT_SIZE) && front.error == 0) {
    const auto from = static_cast<std::size_t>(offset);
    const std::size_t left = from < front.got ? front.got - from : 0;
    const std::size_t taken = left < size ? left : size;
    if (taken > 0) std::memcpy(buffer, front.bytes + from, taken);
    *error = 0;
    return taken;
  }
  return front.image.read_at(front.image.context, offset, buffer, size, error);
}

// Reads the front of an image of `size` bytes and gives the reader that
// reads through it.
ImageReader start_front(FrontCache &front, std::int64_t size) {
  if (size > 0) {
    const std::size_t wanted =
        size < static_cast<std::int64_t>(FRONT_SIZE) ? static_cast<std::size_t>(size) : FRONT_SIZE;
    front.got = front.image.read_at(front.image.context, 0, front.bytes, wanted, &front.error);
  }
  return ImageReader{read_through_front, &front};
}

Walk walk_of(Judgement &judgement, const ImageReader &image, const Span &span, const char *path,
             std::FILE *out, const ListingSink *sink = nullptr) {
  return Walk{image, path, out, NAMES_RAW, Reporter{keep_diagnostic, &judgement}, span.start, sink};
}

// Walks the image open on `image` over `span`, named `path`, its listing to
// `out`, as tolvane walks it (tolvane walks a copy without the header when
// the span starts past one), its diagnostics into `judgement`.
// EXIT_WRITE_ERROR when `out` did not take the listing. A front that could
// not be read is the walk's read failure.
ExitStatus walk_image(Judgement &judgement, const ImageReader &image, const Span &span,
                      const char *path, std::FILE *out, bool keeps_sides) {
  clear(judgement);
  std::clearerr(out);
  const ListingSink sink{keep_side, keep_file, &judgement.listed};
  const Walk walk = walk_of(judgement, image, span, path, out, keeps_sides ? &sink : nullptr);
  if (span.front.read_error != 0) return report_read_error(walk, 0, span.front.read_error);
  return list_opened(walk, span.size);
}

// Judges the image open on `image` after its walk gave `status`: it needs
// attention when tolvane would have exited with another status than 0,
// written a diagnostic or listed nothing (only an image of less than one side
// lists nothing with status 0), and its notes are told from `image` itself.
// A read for a note that fails makes the image's outcome that read's
// failure, status 9, and nothing else.
void judge(Judgement &judgement, const ImageReader &image, const Span &span, const char *path,
           ExitStatus status, std::FILE *discard) {
  judgement.status = status;
  judgement.needs_attention =
      status != EXIT_OK || judgement.diagnostic_count > 0 || span.size < SIDE_SIZE;
  if (!judgement.needs_attention) return;
  const std::int64_t failed_at =
      judgement.diagnostic_count > 0 ? judgement.places[judgement.diagnostic_count - 1] : -1;
  judgement.notes =
      find_notes(image, span.front, ImageOutcome{status, span.size, span.start, failed_at});
  if (judgement.notes.read_error != 0) {
    // The notes' own read failed: that failure is the image's outcome, its
    // diagnostic alone, beside the notes and the sides listed.
    cut(judgement.diagnostics, 0);
    judgement.diagnostic_count = 0;
    judgement.status = report_read_error(walk_of(judgement, image, span, path, discard),
                                         judgement.notes.read_error_at, judgement.notes.read_error);
  }
  unsigned cases = judgement.notes.cases;
  if (judgement.status == EXIT_CANNOT_OPEN) cases |= CASE_UNREADABLE;
  if (cases == 0) cases = CASE_DAMAGED;
  judgement.cases = cases;
}

// Walks and judges the image open on `image` (null: it could not be opened)
// over `span`, its listing to `out` when it is given, else nowhere, its
// sides and files kept when `keeps_sides`. False when the listing to `out`
// was lost: the caller walks it again.
bool walk_and_judge(ImageCheck &check, Judgement &judgement, const ImageReader &image,
                    const Span &span, const char *path, std::FILE *out, bool keeps_sides,
                    Text &troubles) {
  // What nobody keeps starts afresh, so that it never grows past one listing.
  if (out == nullptr) std::rewind(check.discard);
  const ExitStatus status =
      walk_image(judgement, image, span, path, out != nullptr ? out : check.discard, keeps_sides);
  if (status == EXIT_WRITE_ERROR && out != nullptr) return false;
  if (status == EXIT_WRITE_ERROR) {
    add_message(troubles, "cannot check '%s': the null device took no listing", path);
    clear(judgement);
    judgement.unjudged = true;
    return true;
  }
  judge(judgement, image, span, path, status, check.discard);
  return true;
}

// True when two judgements say the same of their images, but for what the
// first says of a header in front, which its copy has none of.
bool same_but_header(const Judgement &image, const Judgement &copy) {
  if (image.status != copy.status || image.diagnostics.length != copy.diagnostics.length ||
      (image.diagnostics.length > 0 &&
       std::memcmp(image.diagnostics.data, copy.diagnostics.data, image.diagnostics.length) != 0))
    return false;
  std::size_t other = 0;
  for (std::size_t i = 0; i < image.notes.count; ++i) {
    if (image.notes.kinds[i] == CASE_HEADER) continue;
    if (other >= copy.notes.count || std::strcmp(image.notes.text[i], copy.notes.text[other]) != 0)
      return false;
    ++other;
  }
  return other == copy.notes.count;
}

// Makes the fixed copy of the image open on `image`, walked over `span`, at
// `place`, when one is due, and judges the copy; `source` is the image's
// identity, when known.
void fix_image(ImageCheck &check, const ImageReader &image, const Span &span,
               const ImagePlace &place, const FileIdentity *source) {
  Verdict &verdict = check.verdict;
  OutputTree &tree = check.outputs->copies;
  CopyPlan plan{};
  const int unread = plan_copy(image, span, plan);
  if (unread != 0) {
    add_message(verdict.troubles, "cannot write copy '%s': reading the image failed: %s",
                shown_file(tree, place.path, place.below_start), read_failure_reason(unread));
    return;
  }
  if (!plan.due) return;
  OutputFile copy{};
  if (!start_output(tree, place, copy, verdict.troubles)) return;
  const int failed = write_fixed_copy(image, plan, copy.file);
  if (failed != 0) {
    drop_file(copy);
    add_message(verdict.troubles,
                failed == IMAGE_CHANGED ? "cannot write copy '%s': %s"
                                        : "cannot write copy '%s': reading the image failed: %s",
                shown_file(tree, place.path, place.below_start), copy_failure(failed));
    return;
  }
  if (!keep_output(*check.outputs, tree, copy, place.path, place.below_start, source,
                   verdict.troubles))
    return;
  // The copy is checked as any image is, under its own path.
  cut(verdict.copy_path, 0);
  append(verdict.copy_path, shown_file(tree, place.path, place.below_start));
  ImageFile made;
  const bool opened = open_image_in(copy.folder, place.name, made);
  const ImageReader reader = opened ? reader_of(made) : ImageReader{nullptr, nullptr};
  const Span whole = span_of(reader, made.size, false);
  walk_and_judge(check, verdict.copy, reader, whole, verdict.copy_path.data, nullptr, false,
                 verdict.troubles);
  close_image(made);
  verdict.copied = true;
  // A copy that says what its image says is not told twice.
  verdict.copy_told = !(verdict.image.needs_attention && verdict.copy.needs_attention &&
                        same_but_header(verdict.image, verdict.copy));
  if (verdict.copy_told && verdict.copy.needs_attention) deny_cure(verdict.image.notes);
}

// The image's hashes, once its walk is done: an entry's, hashed as it was
// read, or the rest of the file's read and hashed. A file whose reading
// failed past what its walk read is the scan's trouble: it has no hashes.
void take_hashes(ImageCheck &check, const ImagePlace &place, HashedRead *read,
                 const ImageHashes &entry_hashes) {
  Verdict &verdict = check.verdict;
  if (place.entry != nullptr || read == nullptr) {
    verdict.hashes = entry_hashes;
    return;
  }
  verdict.hashes = finish_hashed_read(*read);
  if (read->error == 0 || (verdict.image.cases & CASE_UNREADABLE) != 0) return;
  if (read->error == IMAGE_CHANGED)
    add_message(verdict.troubles, "cannot hash '%s': the image changed while it was read",
                verdict.path);
  else
    add_message(verdict.troubles, "cannot hash '%s': reading it failed: %s", verdict.path,
                read_failure_reason(read->error));
}

// Identifies the image, hashed, in the catalogue: the notes it tells, which
// make the image one that needs attention.
void identify_image(ImageCheck &check, const ImagePlace &place, const ImageReader &image,
                    const Span &span) {
  Verdict &verdict = check.verdict;
  Judgement &judgement = verdict.image;
  identify(*check.catalogue, verdict.hashes, place.name, verdict.identity);
  // A copy by --fixed is padded when the disk past the header ends in a side cut short.
  bool padded = false;
  if (verdict.hashes.headered && verdict.identity.count > 0 && !verdict.identity.by_file) {
    const Span past = span_from(span.front, span.start + span.size, true);
    if (ends_in_cut_side(image, past.start, past.size, &padded) != 0) padded = false;
  }
  const std::size_t before = judgement.notes.count;
  add_catalogue_notes(judgement.notes, *check.catalogue, verdict.identity, verdict.hashes, padded);
  if (judgement.notes.count == before) return;
  judgement.needs_attention = true;
  judgement.cases |= judgement.notes.cases;
}

}  // namespace

void check_image(ImageCheck &check, const ImagePlace &place) {
  Verdict &verdict = check.verdict;
  verdict.path = place.path.data;
  verdict.copied = false;
  verdict.copy_told = false;
  verdict.sides_kept = check.keeps_sides;
  verdict.tells_hashes = check.tells_hashes;
  verdict.hashes = ImageHashes{};
  verdict.catalogue = check.catalogue;
  verdict.identity.count = 0;
  cut(verdict.troubles, 0);
  clear(verdict.copy);
  ImageFile file;
  // An archive's entry is read whole first: a fault there is the image's
  // read failure, from its first byte.
  int entry_fault = 0;
  bool opened = true;
  ImageHashes entry_hashes{};
  if (place.entry != nullptr) {
    entry_fault = read_entry(place.archive, *place.entry, &file.size, &entry_hashes);
  } else {
    opened = place.folder != nullptr ? open_image_in(place.folder, place.name, file)
                                     : open_image(place.operand, file);
  }
  ImageReader source_reader =
      place.entry != nullptr ? archive_reader(place.archive) : reader_of(file);
  // Hashed, a file is read once, from its start to its end, its walk served
  // from that one read.
  static HashedRead hashed_read;
  HashedRead *const hashed =
      check.hasher != nullptr && place.entry == nullptr && opened && file.size >= 0 ? &hashed_read
                                                                                    : nullptr;
  // Else a file is read the rest of a page a call, as tolvane reads it.
  static ReadWindow window;
  if (hashed != nullptr) {
    start_hashed_read(*hashed, source_reader, file.size, check.hasher);
    source_reader = hashing_reader(*hashed);
  } else if (place.entry == nullptr) {
    start_window(window, source_reader);
    source_reader = window_reader(window);
  }
  // Its first bytes, read once, tell of a header and hold the first side's.
  FrontCache front{opened ? source_reader : ImageReader{nullptr, nullptr}, {}, 0, 0};
  const ImageReader image =
      opened && entry_fault == 0 ? start_front(front, file.size) : front.image;
  Span span = span_of(image, entry_fault == 0 ? file.size : 0, check.headered);
  if (entry_fault != 0) span.front.read_error = entry_fault;
  verdict.listed_from = span.start;
  Outputs *const outputs = check.outputs;
  // What no output may take the place of, under any of its names (for an
  // entry, its archive). Kept apart from the file, which is closed before its
  // listing takes its place.
  const FileIdentity identity =
      place.entry != nullptr ? archive_identity(place.archive) : file.identity;
  const FileIdentity *const source = opened ? &identity : nullptr;
  OutputFile listing{};
  bool listed = false;
  if (outputs != nullptr && outputs->listings.top != nullptr) {
    listed = start_output(outputs->listings, place, listing, verdict.troubles);
  }
  // A listing that was not written whole tells nothing: the image is walked
  // again, for its verdict.
  const bool judged =
      listed && walk_and_judge(check, verdict.image, image, span, verdict.path, listing.file.text,
                               check.keeps_sides, verdict.troubles);
  if (!judged)
    walk_and_judge(check, verdict.image, image, span, verdict.path, nullptr, check.keeps_sides,
                   verdict.troubles);
  if (check.hasher != nullptr && !verdict.image.unjudged) {
    take_hashes(check, place, hashed, entry_hashes);
    if (check.catalogue != nullptr && verdict.hashes.known)
      identify_image(check, place, image, span);
  }
  if (outputs != nullptr && outputs->copies.top != nullptr && opened && !verdict.image.unjudged &&
      (verdict.image.cases & CASE_UNREADABLE) == 0)
    fix_image(check, image, span, place, source);
  // Only read: nothing is lost if closing fails. Closed before its listing
  // takes its place, which Windows refuses while the image is open under a
  // name the listing replaces (a hard link).
  close_image(file);
  if (listed)
    keep_output(*outputs, outputs->listings, listing, place.path, place.below_start, source,
                verdict.troubles);
}

void finish_image_check(ImageCheck &check) {
  std::free(check.verdict.image.listed.sides);
  std::free(check.verdict.image.listed.files);
  release(check.verdict.image.diagnostics);
  release(check.verdict.copy.diagnostics);
  release(check.verdict.copy_path);
  release(check.verdict.troubles);
  std::free(check.verdict.identity.roms);
}

}  // namespace tolvane
