// What the tests of tolvane-scan share.
#include "support/scan_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace fs = std::filesystem;

namespace tolvane::testing {

void write_file(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  std::ofstream out(fs::u8path(path), std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A fatal assertion needs a void function and leaves only this one: the caller runs on after a
  // failure unless it checks for it.
  ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string read_whole(const std::string &path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

RunResult run_scan(const std::vector<std::string> &arguments, RunOptions options) {
  // Replaces any executable the caller set; `options` is a copy, so the caller's own stays as it
  // was.
  options.executable = scan_path();
  return run_tool(arguments, options);
}

RunResult run_scan_in(const std::string &folder, const std::vector<std::string> &arguments,
                      RunOptions options) {
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::u8path(folder));
  RunResult result = run_scan(arguments, std::move(options));
  std::filesystem::current_path(was);
  return result;
}

// A line end closes a line and opens none: with "\n", "a\n\nb\n" gives "a", "" and "b", and an
// empty text gives no lines. `line_end` must not be empty, or `at` would never move on.
std::vector<std::string> lines_of(const std::string &text, const std::string &line_end) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find(line_end, at);
    if (end == std::string::npos) {
      // Text after the last line end still counts as a line.
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + line_end.size();
  }
  return lines;
}

std::string unescaped(const std::string &line) {
  if (line.empty() || line[0] != '\\') return line;
  std::string text;
  for (std::size_t i = 1; i < line.size(); ++i) {
    const char next = i + 1 < line.size() ? line[i + 1] : '\0';
    if (line[i] == '\\' && (next == 'n' || next == 'r' || next == '\\')) {
      text += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
      ++i;
    } else {
      text += line[i];
    }
  }
  return text;
}

}  // namespace tolvane::testing
