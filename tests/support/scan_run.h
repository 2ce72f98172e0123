// What the tests of tolvane-scan share: files written and read by UTF-8
// names, the scan run as a process, and its output taken line by line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image_format.h"
#include "platform/platform.h"
#include "support/process.h"

namespace tolvane::testing {

// The platform's folder separator, as text.
const std::string SEP(1, PATH_SEPARATOR);

// The bytes of the two-side game's two whole sides.
constexpr std::size_t GAME_SIDES_BYTES = std::size_t{2} * SIDE_BYTES;

void write_file(const std::string &path, const std::vector<std::uint8_t> &bytes);
std::string read_whole(const std::string &path);

// Runs the built tolvane-scan with `arguments`, its streams as `options` has them.
RunResult run_scan(const std::vector<std::string> &arguments, RunOptions options = {});

// As run_scan(), from `folder` as the current folder, the test's own kept
// for it.
RunResult run_scan_in(const std::string &folder, const std::vector<std::string> &arguments,
                      RunOptions options = {});

// The lines of `text`, each without the run's line end.
std::vector<std::string> lines_of(const std::string &text, const std::string &line_end);

// A line as it was before tolvane-scan escaped it: one that begins with a
// backslash holds "\n" for a line feed, "\r" for a carriage return and
// "\\" for a backslash (on Windows too, where a line is escaped only for a
// line feed or a carriage return an image's bytes put there).
std::string unescaped(const std::string &line);

}  // namespace tolvane::testing
