// tolvane-scan: every image of a collection checked by tolvane's own walk, in
// one process.
#pragma once

namespace tolvane {

// The exit statuses of tolvane-scan, as diff and cmp have them.
enum ScanStatus : int {
  SCAN_SOUND = 0,      // every image is sound
  SCAN_ATTENTION = 1,  // one or more images need attention
  SCAN_TROUBLE = 2,    // trouble of its own: an option, an operand, a folder, a listing
};

// Checks the images and folders named by argv (the current folder when none
// is named) and returns the status.
ScanStatus scan(int argc, char **argv);

}  // namespace tolvane
