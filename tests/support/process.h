// Child processes and scratch files for the tests that run the built tool.
// What differs between platforms is in process_posix.cpp and
// process_windows.cpp; paths are UTF-8 everywhere.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/run_result.h"

namespace tolvane::testing {

// Where one standard stream of the tool goes. What a platform cannot give
// (see each kind) makes run_tool throw.
struct Target {
  enum Kind {
    CAPTURE,  // a file, read back into the run's result
    // A terminal, read back as the text it shows: a pseudo-terminal on
    // POSIX, where either stream may have one alone and both share one; on
    // Windows a pseudo console in code page 437, for both streams at once,
    // its text without the console's control sequences. Text that both
    // streams show on one terminal is the result's `out`.
    TERMINAL,
    CLOSED,      // no stream at all (POSIX only)
    PATH,        // the file or device `name`, not read back
    NAMED_PIPE,  // the client end of \\.\pipe\`name`, as an MSYS2 or Cygwin terminal
                 // gives it, for both streams at once, read back as `out` (Windows only)
    // A pipe whose reader takes `bytes` (or the first reads past them) and
    // then goes away, as a pager that quits does; what it took is the
    // result's `out`. For standard output (Windows only: elsewhere the lost
    // reader's signal ends the tool).
    LEAVING_READER,
    PIPE,  // a pipe read to its end, for standard output (POSIX only)
  };
  Kind kind = CAPTURE;
  std::string name;
  std::size_t bytes = 0;
  // A terminal's width in columns (POSIX); 0 leaves it unset, as a new
  // pseudo-terminal has it.
  int columns = 0;

  static Target terminal() { return {TERMINAL, ""}; }
  static Target closed() { return {CLOSED, ""}; }
  static Target path(std::string path) { return {PATH, std::move(path)}; }
  static Target named_pipe(std::string name) { return {NAMED_PIPE, std::move(name)}; }
  static Target leaving_reader(std::size_t bytes) { return {LEAVING_READER, "", bytes}; }
  static Target pipe() { return {PIPE, ""}; }
};

// Standard input: the null device, or an empty pipe (POSIX only).
enum class Input { NULL_DEVICE, EMPTY_PIPE };

struct RunOptions {
  std::string executable;  // default: the tool under test
  Target out;              // standard output
  Target err;              // standard error
  Input in = Input::NULL_DEVICE;
  // Kills a run still going after this many seconds (POSIX; 0: no bound),
  // so that a run that hangs fails its test: its status is then 128 + SIGKILL.
  int time_limit_seconds = 0;
  bool empty_argv = false;   // start with no argument vector at all (POSIX only)
  bool argv0_given = false;  // use `argv0` as the first argument instead of the path
  std::string argv0;

  // Both streams on one terminal.
  static RunOptions on_terminal() {
    RunOptions options;
    options.out = options.err = Target::terminal();
    return options;
  }
};

// True where the POSIX-only options above and /dev/full exist.
bool is_posix();

// True when the tool runs under the build's emulator (qemu-user for the
// Linux cross builds), which always gives it a first argument.
bool runs_under_emulator();

// The absolute path the tool reports as its own name when it runs from
// `executable`: its real path with every symlink resolved.
std::string real_path(const std::string &executable);

// The path of tolvane-scan, built beside the tool: for RunOptions::executable.
std::string scan_path();

// real_path() of the tool under test.
std::string tool_real_path();

// "program: message" as the built tool writes it.
std::string tool_diagnostic(const std::string &message);

// Runs the tool with `arguments` after its name.
RunResult run_tool(const std::vector<std::string> &arguments, const RunOptions &options = {});

// Writes `bytes` to a new file in a fresh scratch directory and returns its
// path; scratch files are removed when the test program ends. Names are
// UTF-8, in any script.
std::string scratch_file(const std::string &name, const std::string &bytes);
std::string scratch_file(const std::string &name, const std::vector<unsigned char> &bytes);
std::string scratch_directory(const std::string &name = "dir");

// A FIFO called `name` in a fresh scratch directory (POSIX only).
std::string scratch_fifo(const std::string &name);

// Holds the FIFO at `path` open for writing, with as much of `bytes` inside
// as it takes, until destroyed; opening it waits for no reader (POSIX only).
class FifoWriter {
 public:
  FifoWriter(const std::string &path, const std::vector<std::uint8_t> &bytes);
  ~FifoWriter();  // NOLINT(performance-trivially-destructible): closes the FIFO on POSIX
  FifoWriter(const FifoWriter &) = delete;
  FifoWriter &operator=(const FifoWriter &) = delete;

 private:
  int descriptor_;
};

// A copy of the tool in a fresh scratch directory called `directory`,
// under its own file name. Returns the copy's path.
std::string scratch_copy_of_tool(const std::string &directory);

// The platform's empty device: /dev/null, or NUL on Windows.
std::string null_device();

// A new empty file open for reading and writing in binary mode, removed when
// it is closed. It is made in the temporary folder, where any user may make
// files: on Windows the C runtime's tmpfile() makes its files in the root of
// the current drive, which needs administrator rights.
std::FILE *temporary_file();

// Everything in the file open on `stream`, from its start; written data is
// flushed first.
std::string file_contents(std::FILE *stream);

// Cuts or extends the file open on `stream` to `size` bytes.
void resize_file(std::FILE *stream, std::uint64_t size);

// Between start() and stop(), what this process writes to its standard error
// descriptor is captured instead, through the very calls the tool makes;
// take() returns what came since start() or the last take(). On POSIX it goes
// into a pipe, which holds far more than the few lines of a walk; elsewhere
// into a temporary file. Standard error is the process's own again outside
// those calls.
class StandardErrorCapture {
 public:
  StandardErrorCapture();
  ~StandardErrorCapture();
  StandardErrorCapture(const StandardErrorCapture &) = delete;
  StandardErrorCapture &operator=(const StandardErrorCapture &) = delete;

  void start();
  void stop();
  // What was written since start() or the last take().
  std::string take();

 private:
  int saved_;
  int ends_[2] = {-1, -1};     // POSIX: the pipe's read and write ends
  std::FILE *file_ = nullptr;  // elsewhere: the temporary file
};

// A stream that a walk writes its listing to: memory where the C library can
// make such a stream (open_memstream), else a temporary file.
class OutputCapture {
 public:
  OutputCapture();
  ~OutputCapture();
  OutputCapture(const OutputCapture &) = delete;
  OutputCapture &operator=(const OutputCapture &) = delete;

  std::FILE *get() const { return stream_; }
  // Empties the stream for the next walk.
  void clear();
  // Everything written since the last clear().
  std::string text();

 private:
  std::FILE *stream_;
  char *buffer_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace tolvane::testing
