// tolvane-scan: every image of a collection checked by tolvane's own walk, in
// one process.
#pragma once

#include "scan/status.h"

namespace tolvane {

// Checks the images and folders named by argv (the current folder when none
// is named) and returns the status.
ScanStatus scan(int argc, char **argv);

}  // namespace tolvane
