// The process exit statuses: the one place where their numbers are written.
#pragma once

namespace tolvane {

// Every outcome of a run; a calling script tells them apart by number.
enum ExitStatus : int {
  EXIT_OK = 0,                    // every side listed
  EXIT_USAGE = 1,                 // no image path given
  EXIT_CANNOT_OPEN = 2,           // the image cannot be opened or measured
  EXIT_SHORT_DISK_HEADER = 3,     // the image ended inside a side header
  EXIT_BAD_DISK_HEADER = 4,       // a side does not begin with the disk signature
  EXIT_BAD_FILE_COUNT_BLOCK = 5,  // the file amount block has the wrong code
  EXIT_BAD_FILE_HEADER = 6,       // a file header block has the wrong code
  EXIT_BAD_FILE_DATA_BLOCK = 7,   // a file data block has the wrong code
  EXIT_WRITE_ERROR = 8,           // the listing could not be written to standard output
  EXIT_READ_ERROR = 9,            // reading the image failed: the medium, not the image
};

}  // namespace tolvane
