// What the platform files of the process helpers share with process.cpp.
#pragma once

#include <filesystem>
#include <string>

namespace tolvane::testing {

// A path for `name` (UTF-8) in a fresh directory of this program's scratch
// area; nothing is created at the path itself.
std::filesystem::path fresh_scratch_path(const std::string &name);

// The whole content of a file.
std::string read_file(const std::filesystem::path &path);

// The tool under test, as this platform finds it (platform files).
std::string tool_path();

}  // namespace tolvane::testing
