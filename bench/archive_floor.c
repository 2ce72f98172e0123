/* The floor of a scan of archives: each .zip or .7z named on the command
   line opened with libarchive, as tolvane-scan opens one (zip and 7z alone),
   and each entry read once to its end; nothing else. Exits 1 when one could
   not be read. */
#include <archive.h>
#include <archive_entry.h>
#include <stdio.h>

int main(int argc, char **argv) {
  static char block[65536];
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    struct archive *reading = archive_read_new();
    struct archive_entry *entry;
    archive_read_support_format_zip(reading);
    archive_read_support_format_7zip(reading);
    if (archive_read_open_filename(reading, argv[i], sizeof block) != ARCHIVE_OK) {
      fprintf(stderr, "%s: %s\n", argv[i], archive_error_string(reading));
      failed = 1;
    } else {
      while (archive_read_next_header(reading, &entry) == ARCHIVE_OK) {
        la_ssize_t got;
        while ((got = archive_read_data(reading, block, sizeof block)) > 0) {
        }
        if (got < 0) failed = 1;
      }
    }
    archive_read_free(reading);
  }
  return failed;
}
