// One run of the tool: the command line in, the listing out, an exit status back.
#pragma once

#include "common/exit_status.h"

namespace tolvane {

// Lists the image named by argv[1]; further arguments are ignored. Without
// one, writes the banner and usage. Ends by making sure the listing really
// reached standard output.
ExitStatus run(int argc, char **argv);

}  // namespace tolvane
