// Runs the built tool as a child process and captures its three outcomes.
#pragma once

#include <string>
#include <vector>

namespace tolvane::testing {

struct RunResult {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error, byte for byte
  int status = -1;  // the exit status; 128 + signal number for a killed child
};

struct RunOptions {
  std::string executable;      // default: the tool under test
  std::string stdout_path;     // default: a capture file; else output goes there uncaptured
  bool stdout_terminal = false;  // standard output on a pseudo-terminal, captured (POSIX only)
  bool stdin_pipe = false;     // standard input: an empty pipe (POSIX only), else the null device
  bool empty_argv = false;     // start with no argument vector at all (POSIX only)
  bool argv0_given = false;    // use `argv0` as the first argument instead of the path
  std::string argv0;
};

// The tool under test, as the build produced it.
std::string tool_path();

// The absolute path the tool reports as its own name: its real path with
// every symlink resolved.
std::string tool_real_path();

// Runs the tool with `arguments` after its name.
RunResult run_tool(const std::vector<std::string> &arguments, const RunOptions &options = {});

// Writes `bytes` to a new file in a fresh scratch directory and returns its
// path; scratch files are removed when the test program ends.
std::string scratch_file(const std::string &name, const std::string &bytes);
std::string scratch_file(const std::string &name, const std::vector<unsigned char> &bytes);
std::string scratch_directory();

// The line end of standard output and standard error on this platform.
std::string native_lines(const std::string &text);

}  // namespace tolvane::testing
