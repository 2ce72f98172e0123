// Listing of sides and their file entries, with the block checks on the way.
//
// Every text written here, listing or diagnostic, is the tool's interface:
// scripts match it byte for byte. Keep each one as it stands, the wording
// that reads like a slip included ("%d excessive bytes", "Invalid file number
// header", "Can't read disk header", one "Invalid file header" for both block
// codes of an entry).
#include "disk/listing.h"

#include <cerrno>
#include <cstring>

#include "common/diagnostic.h"
#include "disk/layout.h"
#include "disk/window.h"
#include "platform/platform.h"

namespace tolvane {
namespace {

// Behind STANDARD_ERROR_REPORTER: each message as tolvane's diagnostic line.
TOLVANE_PRINTF_LIKE(3, 0)
void to_standard_error(void * /*context*/, std::int64_t /*at*/, const char *format,
                       std::va_list arguments) {
  vdiagnose(format, arguments);
}

// Hands one diagnostic about the bytes at `at` to the walk's reporter.
TOLVANE_PRINTF_LIKE(3, 4)
// NOLINTNEXTLINE(cert-dcl50-cpp): C variadic, so that its formats are checked
void report(const Reporter &reporter, std::int64_t at, const char *format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  reporter.report(reporter.context, at, format, arguments);
  va_end(arguments);
}

// Reads `size` bytes at `at` (from the walk's start) into `bytes`: how many
// came, fewer only at the image's end or where `*error` says the read failed.
std::size_t read_block(const Walk &walk, std::int64_t at, void *bytes, std::size_t size,
                       int *error) {
  return walk.image.read_at(walk.image.context, walk.start + at, bytes, size, error);
}

// Writes '?' over every byte of the zero-terminated `text` outside printable
// ASCII (0x20 to 0x7E), one byte for one, so that the columns stay where they
// are and a crafted name cannot drive a terminal.
void make_printable(char *text) {
  for (; *text != '\0'; ++text) {
    const auto byte = static_cast<unsigned char>(*text);
    if (byte < 0x20 || byte > 0x7E) *text = '?';
  }
}

// Walks `file_count` file entries from `at`, writing one line per file and
// skipping each file's data: the next entry is read where it ends. A header
// cut short by the end of the image ends the walk quietly; one cut short by a
// read error does not.
ExitStatus list_files(const Walk &walk, std::int64_t at, unsigned file_count) {
  // The header block and the data block's code byte in one read.
  std::uint8_t entry[FILE_ENTRY_HEAD_SIZE];
  for (unsigned index = 0; index < file_count; ++index) {
    int error = 0;
    const std::size_t got = read_block(walk, at, entry, sizeof entry, &error);
    if (error != 0) return report_read_error(walk, at, error);
    // Fewer entries than the side announces: the end of the image just ends
    // the side.
    if (got < FILE_HEADER_SIZE) return EXIT_OK;
    if (entry[FILE_BLOCK_CODE_AT] != FILE_HEADER_BLOCK_CODE) {
      report(walk.reporter, at, "Invalid file header $%02X\n",
             static_cast<unsigned>(entry[FILE_BLOCK_CODE_AT]));
      return EXIT_BAD_FILE_HEADER;
    }
    // The data block's code uses the same message. An image that ends right
    // after the header block has no code byte: that reads as EOF (-1), which
    // prints as $FFFFFFFF.
    if (got < sizeof entry) {
      report(walk.reporter, at + static_cast<std::int64_t>(FILE_DATA_BLOCK_CODE_AT),
             "Invalid file header $%02X\n", static_cast<unsigned>(EOF));
      return EXIT_BAD_FILE_DATA_BLOCK;
    }
    if (entry[FILE_DATA_BLOCK_CODE_AT] != FILE_DATA_BLOCK_CODE) {
      report(walk.reporter, at + static_cast<std::int64_t>(FILE_DATA_BLOCK_CODE_AT),
             "Invalid file header $%02X\n", static_cast<unsigned>(entry[FILE_DATA_BLOCK_CODE_AT]));
      return EXIT_BAD_FILE_DATA_BLOCK;
    }
    FileHeader file = decode_file_header(entry);
    if (walk.names == NAMES_PRINTABLE) make_printable(file.file_name);
    if (walk.sink != nullptr) walk.sink->file(walk.sink->context, file);
    char unnamed_kind[UNNAMED_KIND_TEXT_SIZE];
    std::fprintf(walk.out, "%03d $%02X '%-8s' $%04X-$%04X [%s]\n",
                 static_cast<int>(file.file_number), file.file_id, file.file_name,
                 file.load_address, static_cast<unsigned>(end_address(file)),
                 kind_text(file.kind, unnamed_kind));
    // A line the output did not take ends the walk at once: lines written
    // after a gap would make a listing that is not the image's.
    if (std::ferror(walk.out)) return EXIT_WRITE_ERROR;
    // Data is skipped, never read.
    at += static_cast<std::int64_t>(FILE_ENTRY_HEAD_SIZE + file.data_size);
  }
  return EXIT_OK;
}

// Checks the header of side `side_index`, writes its disk line, lists its
// files and closes it with a separator. A failed check writes the diagnostic
// and returns its status with nothing of this side on the output.
ExitStatus list_side(const Walk &walk, std::int64_t side_index) {
  const std::int64_t start = side_index * SIDE_SIZE;
  std::uint8_t header[SIDE_HEADER_SIZE];
  int error = 0;
  if (read_block(walk, start, header, sizeof header, &error) != sizeof header) {
    if (error != 0) return report_read_error(walk, start, error);
    // Only an image that shrank since it was measured ends inside a header.
    report(walk.reporter, start, "Can't read disk header\n");
    return EXIT_SHORT_DISK_HEADER;
  }
  if (!has_disk_signature(header)) {
    report(walk.reporter, start, "Invalid disk header\n");
    return EXIT_BAD_DISK_HEADER;
  }
  if (header[SIDE_COUNT_BLOCK_CODE_AT] != FILE_COUNT_BLOCK_CODE) {
    report(walk.reporter, start + static_cast<std::int64_t>(SIDE_COUNT_BLOCK_CODE_AT),
           "Invalid file number header\n");
    return EXIT_BAD_FILE_COUNT_BLOCK;
  }
  SideHeader side = decode_side_header(header);
  if (walk.names == NAMES_PRINTABLE) make_printable(side.disk_name);
  if (walk.sink != nullptr) walk.sink->side(walk.sink->context, side);
  std::fprintf(walk.out, "DISK '%-4s'  Side %c  Files %d  Maker $%02X  Version $%02X\n%s\n",
               side.disk_name, side_letter(side.side_number), static_cast<int>(side.file_count),
               side.maker_code, side.disk_version, SEPARATOR_LINE);
  if (std::ferror(walk.out)) return EXIT_WRITE_ERROR;
  // The entries start right after the 58 header bytes just read.
  const ExitStatus status =
      list_files(walk, start + static_cast<std::int64_t>(SIDE_HEADER_SIZE), side.file_count);
  if (status != EXIT_OK) return status;
  std::fprintf(walk.out, "%s\n", SEPARATOR_LINE);
  return std::ferror(walk.out) ? EXIT_WRITE_ERROR : EXIT_OK;
}

}  // namespace

const Reporter STANDARD_ERROR_REPORTER = {to_standard_error, nullptr};

ExitStatus list_image(const Walk &walk, std::int64_t image_size) {
  const std::int64_t side_count = image_size / SIDE_SIZE;
  const std::int64_t remainder = image_size % SIDE_SIZE;
  // Trailing bytes are never listed as a side of their own; the last side's
  // entries may still run on into them.
  if (remainder != 0)
    report(walk.reporter, side_count * SIDE_SIZE, "%d excessive bytes\n",
           static_cast<int>(remainder));
  for (std::int64_t side = 0; side < side_count; ++side) {
    const ExitStatus status = list_side(walk, side);
    if (status != EXIT_OK) return status;
  }
  return EXIT_OK;
}

ExitStatus report_read_error(const Walk &walk, std::int64_t at, int reason) {
  report(walk.reporter, at, "Can't read disk image '%s': %s\n", walk.path,
         read_failure_reason(reason));
  return EXIT_READ_ERROR;
}

ExitStatus list_opened(const Walk &walk, std::int64_t image_size) {
  // A directory, a pipe or a FIFO has no size to divide into sides: that is a
  // failure to open an image, not an empty one.
  if (walk.image.read_at == nullptr || image_size < 0) {
    report(walk.reporter, -1, "Can't open disk image '%s'\n", walk.path);
    return EXIT_CANNOT_OPEN;
  }
  return list_image(walk, image_size);
}

ExitStatus list_path(const char *path, std::FILE *out, NameBytes names, const Reporter &reporter) {
  ImageFile image;
  const bool opened = open_image(path, image);
  // The rest of a page of the image a call: room of its own, one image at a
  // time.
  static ReadWindow window;
  start_window(window, reader_of(image));
  const ExitStatus status =
      list_opened(Walk{opened ? window_reader(window) : ImageReader{nullptr, nullptr}, path, out,
                       names, reporter},
                  image.size);
  close_image(image);
  return status;
}

}  // namespace tolvane
