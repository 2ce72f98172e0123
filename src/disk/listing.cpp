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
// failing call, while errno still holds its reason.
ExitStatus read_error(const char *path) {
  const int reason = errno != 0 ? errno : EIO;
  diagnose("Can't read disk image '%s': %s\n", path, std::strerror(reason));
  return EXIT_READ_ERROR;
}

}  // namespace

ExitStatus list_image(std::FILE *image, const char *path, std::int64_t image_size, std::FILE *out,
                      NameBytes names) {
  const std::int64_t side_count = image_size / SIDE_SIZE;
  const std::int64_t remainder = image_size % SIDE_SIZE;
  // Trailing bytes are never listed as a side of their own; the last side's
  // entries may still run on into them.
  if (remainder != 0) diagnose("%d excessive bytes\n", static_cast<int>(remainder));
  for (std::int64_t side = 0; side < side_count; ++side) {
    const ExitStatus status = list_side(image, path, side, out, names);
    if (status != EXIT_OK) return status;
    // Once the listing cannot be written (its reader has gone, the disk is
    // full), walking on would read the rest of the image for nothing.
    if (std::ferror(out)) return EXIT_WRITE_ERROR;
  }
  return EXIT_OK;
}

ExitStatus list_side(std::FILE *image, const char *path, std::int64_t side_index, std::FILE *out,
                     NameBytes names) {
  if (seek_to(image, side_index * SIDE_SIZE, SEEK_SET) != 0) return read_error(path);
  std::uint8_t header[SIDE_HEADER_SIZE];
  if (std::fread(header, 1, sizeof header, image) != sizeof header) {
    if (std::ferror(image)) return read_error(path);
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
  if (names == NAMES_PRINTABLE) make_printable(side.disk_name);
  std::fprintf(out, "DISK '%-4s'  Side %c  Files %d  Maker $%02X  Version $%02X\n%s\n",
               side.disk_name, side_letter(side.side_number), static_cast<int>(side.file_count),
               side.maker_code, side.disk_version, SEPARATOR_LINE);
  // The entries start right after the 58 header bytes just read.
  const ExitStatus status = list_files(image, path, side.file_count, out, names);
  if (status != EXIT_OK) return status;
  std::fprintf(out, "%s\n", SEPARATOR_LINE);
  return EXIT_OK;
}

ExitStatus list_files(std::FILE *image, const char *path, unsigned file_count, std::FILE *out,
                      NameBytes names) {
  // The header block and the data block's code byte in one read: one stdio call per entry.
  std::uint8_t entry[FILE_ENTRY_HEAD_SIZE];
  for (unsigned index = 0; index < file_count; ++index) {
    const std::size_t got = std::fread(entry, 1, sizeof entry, image);
    if (got < sizeof entry && std::ferror(image)) return read_error(path);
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
    if (names == NAMES_PRINTABLE) make_printable(file.file_name);
    char unnamed_kind[UNNAMED_KIND_TEXT_SIZE];
    std::fprintf(out, "%03d $%02X '%-8s' $%04X-$%04X [%s]\n", static_cast<int>(file.file_number),
                 file.file_id, file.file_name, file.load_address,
                 static_cast<unsigned>(end_address(file)), kind_text(file.kind, unnamed_kind));
    // Data is skipped, never read; no seek after the last entry, whose data
    // end holds no header that stdio should fetch a block for.
    if (index + 1 < file_count && seek_to(image, file.data_size, SEEK_CUR) != 0)
      return read_error(path);
  }
  return EXIT_OK;
}

}  // namespace tolvane
