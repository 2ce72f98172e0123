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
#include "common/platform.h"
#include "disk/layout.h"

namespace tolvane {
namespace {

// A read or a seek of the image failed: the medium is at fault, not the
// image, so this is never taken for the image's end. Called right after the
// failing call, which was started with errno cleared: its reason, or EIO
// when it gave none.
ExitStatus read_error(const char *path) {
  const int reason = errno != 0 ? errno : EIO;
  diagnose("Can't read disk image '%s': %s\n", path, std::strerror(reason));
  return EXIT_READ_ERROR;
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

// Walks `file_count` file entries from the current position of the image,
// writing one line per file and seeking over each file's data. A header cut
// short by the end of the image ends the walk quietly; one cut short by a read
// error does not.
ExitStatus list_files(const Walk &walk, unsigned file_count) {
  // The header block and the data block's code byte in one read: one stdio call per entry.
  std::uint8_t entry[FILE_ENTRY_HEAD_SIZE];
  for (unsigned index = 0; index < file_count; ++index) {
    errno = 0;
    const std::size_t got = std::fread(entry, 1, sizeof entry, walk.image);
    if (got < sizeof entry && std::ferror(walk.image)) return read_error(walk.path);
    // Fewer entries than the side announces: the end of the image just ends
    // the side.
    if (got < FILE_HEADER_SIZE) return EXIT_OK;
    if (entry[FILE_BLOCK_CODE_AT] != FILE_HEADER_BLOCK_CODE) {
      diagnose("Invalid file header $%02X\n", static_cast<unsigned>(entry[FILE_BLOCK_CODE_AT]));
      return EXIT_BAD_FILE_HEADER;
    }
    // The data block's code uses the same message. An image that ends right
    // after the header block has no code byte: that reads as EOF (-1), which
    // prints as $FFFFFFFF.
    if (got < sizeof entry) {
      diagnose("Invalid file header $%02X\n", static_cast<unsigned>(EOF));
      return EXIT_BAD_FILE_DATA_BLOCK;
    }
    if (entry[FILE_DATA_BLOCK_CODE_AT] != FILE_DATA_BLOCK_CODE) {
      diagnose("Invalid file header $%02X\n",
               static_cast<unsigned>(entry[FILE_DATA_BLOCK_CODE_AT]));
      return EXIT_BAD_FILE_DATA_BLOCK;
    }
    FileHeader file = decode_file_header(entry);
    if (walk.names == NAMES_PRINTABLE) make_printable(file.file_name);
    char unnamed_kind[UNNAMED_KIND_TEXT_SIZE];
    std::fprintf(walk.out, "%03d $%02X '%-8s' $%04X-$%04X [%s]\n",
                 static_cast<int>(file.file_number), file.file_id, file.file_name,
                 file.load_address, static_cast<unsigned>(end_address(file)),
                 kind_text(file.kind, unnamed_kind));
    // A line the output did not take ends the walk at once: lines written
    // after a gap would make a listing that is not the image's.
    if (std::ferror(walk.out)) return EXIT_WRITE_ERROR;
    // Data is skipped, never read; no seek after the last entry, whose data
    // end holds no header that stdio should fetch a block for.
    if (index + 1 < file_count) {
      errno = 0;
      if (seek_to(walk.image, file.data_size, SEEK_CUR) != 0) return read_error(walk.path);
    }
  }
  return EXIT_OK;
}

// Checks the header of side `side_index`, writes its disk line, lists its
// files and closes it with a separator. A failed check writes the diagnostic
// and returns its status with nothing of this side on the output.
ExitStatus list_side(const Walk &walk, std::int64_t side_index) {
  errno = 0;
  if (seek_to(walk.image, side_index * SIDE_SIZE, SEEK_SET) != 0) return read_error(walk.path);
  std::uint8_t header[SIDE_HEADER_SIZE];
  errno = 0;
  if (std::fread(header, 1, sizeof header, walk.image) != sizeof header) {
    if (std::ferror(walk.image)) return read_error(walk.path);
    // Only an image that shrank since it was measured ends inside a header.
    diagnose("Can't read disk header\n");
    return EXIT_SHORT_DISK_HEADER;
  }
  if (!has_disk_signature(header)) {
    diagnose("Invalid disk header\n");
    return EXIT_BAD_DISK_HEADER;
  }
  if (header[SIDE_COUNT_BLOCK_CODE_AT] != FILE_COUNT_BLOCK_CODE) {
    diagnose("Invalid file number header\n");
    return EXIT_BAD_FILE_COUNT_BLOCK;
  }
  SideHeader side = decode_side_header(header);
  if (walk.names == NAMES_PRINTABLE) make_printable(side.disk_name);
  std::fprintf(walk.out, "DISK '%-4s'  Side %c  Files %d  Maker $%02X  Version $%02X\n%s\n",
               side.disk_name, side_letter(side.side_number), static_cast<int>(side.file_count),
               side.maker_code, side.disk_version, SEPARATOR_LINE);
  if (std::ferror(walk.out)) return EXIT_WRITE_ERROR;
  // The entries start right after the 58 header bytes just read.
  const ExitStatus status = list_files(walk, side.file_count);
  if (status != EXIT_OK) return status;
  std::fprintf(walk.out, "%s\n", SEPARATOR_LINE);
  return std::ferror(walk.out) ? EXIT_WRITE_ERROR : EXIT_OK;
}

}  // namespace

ExitStatus list_image(const Walk &walk, std::int64_t image_size) {
  const std::int64_t side_count = image_size / SIDE_SIZE;
  const std::int64_t remainder = image_size % SIDE_SIZE;
  // Trailing bytes are never listed as a side of their own; the last side's
  // entries may still run on into them.
  if (remainder != 0) diagnose("%d excessive bytes\n", static_cast<int>(remainder));
  for (std::int64_t side = 0; side < side_count; ++side) {
    const ExitStatus status = list_side(walk, side);
    if (status != EXIT_OK) return status;
  }
  return EXIT_OK;
}

}  // namespace tolvane
