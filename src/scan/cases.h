// The cases an image that needs attention is counted among, and their words:
// one table, made by the build from cases.table, from which the closing
// count, the notes' kinds, the JSON and the web page take them.
#pragma once

#include "scan/verdict.h"

namespace tolvane {

// The word that names a case in data (tolvane-scan --json): "header",
// "trick", "cut", "appended", "no-image", "empty", "unreadable", "damaged".
const char *case_word(NoteCase note_case);

// What the closing count says of the images of a case after their number:
// "with a header", "cut short", ...
const char *case_counted(NoteCase note_case);

}  // namespace tolvane
