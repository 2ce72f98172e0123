// tolvane-scan's verdicts as data: JSON Lines, one object a line, each with
// its "type" (image, trouble, missing, summary). A name or a text is {"text": ...}
// when its bytes are UTF-8 and {"bytes": base64} when not, so that every path
// round-trips exactly. Keys may be added, none removed.
#pragma once

#include <cstddef>

#include "scan/progress.h"
#include "scan/sink.h"
#include "scan/text.h"
#include "scan/verdict.h"

namespace tolvane {

// Appends the bytes as {"text": "..."} or, when they are no UTF-8,
// {"bytes": "..."} in base64.
void append_json_bytes(Text &line, const char *bytes, std::size_t length);

// The object of one image's verdict, without a line end.
void make_json_image(Text &line, const Verdict &verdict);

// The object of one trouble of the scan's own, with the path it is about
// (null for none).
void make_json_trouble(Text &line, const char *message, const char *path);

// The object of a catalogue's game that no image is.
void make_json_missing(Text &line, const char *game, const char *catalogue);

// The closing object: the counts, by kind, and the scan's status.
void make_json_summary(Text &line, const Tally &tally);

struct JsonLines {
  Progress *progress = nullptr;  // cleared before any line
  Text line;                     // a line being made
};

void start_json(JsonLines &json, Progress &progress);
void finish_json(JsonLines &json);

// The sink that tells verdicts as JSON Lines on standard output; the scan's
// own trouble goes to standard error as a line too.
Sink json_sink(JsonLines &json);

}  // namespace tolvane
