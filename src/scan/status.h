// The exit statuses of tolvane-scan, as diff and cmp have them.
#pragma once

namespace tolvane {

enum ScanStatus : int {
  SCAN_SOUND = 0,      // every image is sound
  SCAN_ATTENTION = 1,  // one or more images need attention
  SCAN_TROUBLE = 2,    // trouble of its own: an option, an operand, a folder, a listing
};

}  // namespace tolvane
