// Child processes and scratch files for the tests that run the built tool:
// the one file of the tests that tells platforms apart.
#include "support/process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <system_error>

#include "common/platform.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
extern char **environ;  // NOLINT(readability-redundant-declaration): not declared everywhere
#endif

namespace fs = std::filesystem;

namespace tolvane::testing {
namespace {

// One scratch directory per test program, removed at exit.
struct Scratch {
  fs::path root;
  int next = 0;
  Scratch() {
    std::error_code ignored;
    const fs::path base = fs::temp_directory_path();
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
      root = base / ("tolvane-test-" + std::to_string(random()) + "-" + std::to_string(attempt));
      if (fs::create_directory(root, ignored)) break;
      if (attempt > 1000) throw std::runtime_error("cannot make a scratch directory");
    }
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path fresh(const std::string &name) {
    const fs::path dir = root / std::to_string(next++);
    fs::create_directory(dir);
    return dir / name;
  }
};

Scratch &scratch() {
  static Scratch instance;
  return instance;
}

// The emulator the build runs the target's programs with, as its words; empty
// where they run natively.
const std::vector<std::string> &emulator() {
  static const std::vector<std::string> words TOLVANE_EMULATOR;
  return words;
}

std::string read_all(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#if defined(_WIN32)
// The tool under test. The tests sit beside it; the build's own path for it is a host path.
std::string tool_path() {
  char buffer[EXECUTABLE_PATH_CAPACITY];
  if (!executable_path(buffer, sizeof buffer))
    throw std::runtime_error("cannot find the test's path");
  return (fs::path(buffer).parent_path() / TOLVANE_BINARY_NAME).string();
}
#else
// The tool under test, as the build produced it.
std::string tool_path() { return TOLVANE_BINARY; }
#endif

}  // namespace

bool runs_under_emulator() { return !emulator().empty(); }

std::string tool_diagnostic(const std::string &message) {
  return tool_real_path() + ": " + message;
}

std::string scratch_file(const std::string &name, const std::string &bytes) {
  const fs::path path = scratch().fresh(name);
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path.string();
}

std::string scratch_file(const std::string &name, const std::vector<unsigned char> &bytes) {
  return scratch_file(name, std::string(bytes.begin(), bytes.end()));
}

std::string scratch_directory() {
  const fs::path path = scratch().fresh("dir");
  fs::create_directory(path);
  return path.string();
}

#if defined(_WIN32)

bool is_posix() { return false; }

std::string null_device() { return "NUL"; }

void resize_file(std::FILE *stream, std::uint64_t size) {
  if (_chsize_s(_fileno(stream), static_cast<long long>(size)) != 0)
    throw std::runtime_error("cannot resize a temporary file");
}

std::string tool_real_path() {
  char buffer[MAX_PATH];
  const DWORD length = GetFullPathNameA(tool_path().c_str(), MAX_PATH, buffer, nullptr);
  if (length == 0 || length >= MAX_PATH) throw std::runtime_error("cannot resolve tool path");
  return std::string(buffer, length);
}

namespace {

// Quotes one argument the way the C runtime splits a command line.
std::string quote(const std::string &argument) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
      out += c;
      backslashes = 0;
    } else {
      out.append(backslashes, '\\');
      out += c;
      backslashes = 0;
    }
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

HANDLE open_inheritable(const std::string &path, bool write) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

RunResult run_tool(const std::vector<std::string> &arguments, const RunOptions &options) {
  const std::string executable = options.executable.empty() ? tool_path() : options.executable;
  const fs::path out_path = scratch().fresh("stdout");
  const fs::path err_path = scratch().fresh("stderr");
  std::string command = quote(options.argv0_given ? options.argv0 : executable);
  for (const std::string &argument : arguments) command += " " + quote(argument);

  HANDLE in = open_inheritable("NUL", false);
  HANDLE out =
      open_inheritable(options.stdout_path.empty() ? out_path.string() : options.stdout_path, true);
  HANDLE err = open_inheritable(err_path.string(), true);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  std::string mutable_command = command;
  const BOOL started = CreateProcessA(executable.c_str(), mutable_command.data(), nullptr, nullptr,
                                      TRUE, 0, nullptr, nullptr, &startup, &process);
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (!started) throw std::runtime_error("cannot start " + executable);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  RunResult result;
  if (options.stdout_path.empty()) result.out = read_all(out_path);
  result.err = read_all(err_path);
  result.status = static_cast<int>(code);
  result.line_end = "\r\n";  // the C runtime's text streams
  return result;
}

#else  // POSIX

bool is_posix() { return true; }

std::string null_device() { return "/dev/null"; }

void resize_file(std::FILE *stream, std::uint64_t size) {
  if (ftruncate(fileno(stream), static_cast<off_t>(size)) != 0)
    throw std::system_error(errno, std::generic_category(), "ftruncate");
}

std::string tool_real_path() { return fs::canonical(tool_path()).string(); }

namespace {

// A pseudo-terminal whose output processing is off, so that its master side
// receives exactly the bytes a program writes to it (no LF to CR LF).
class Terminal {
 public:
  Terminal() : master_(posix_openpt(O_RDWR | O_NOCTTY)) {
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
      throw std::system_error(errno, std::generic_category(), "posix_openpt");
    const char *name = ptsname(master_);
    if (name == nullptr) throw std::system_error(errno, std::generic_category(), "ptsname");
    path_ = name;
    // Held open until the output is read: the terminal does not hang up when
    // the program ends, and keeps what it wrote.
    slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
    termios settings{};
    if (slave_ < 0 || tcgetattr(slave_, &settings) != 0)
      throw std::system_error(errno, std::generic_category(), "tcgetattr");
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    if (tcsetattr(slave_, TCSANOW, &settings) != 0)
      throw std::system_error(errno, std::generic_category(), "tcsetattr");
  }
  ~Terminal() {
    close(slave_);
    close(master_);
  }
  Terminal(const Terminal &) = delete;
  Terminal &operator=(const Terminal &) = delete;

  const std::string &path() const { return path_; }

  // What the program wrote: read until the terminal has been quiet a while,
  // since the kernel hands written bytes over to the master side a moment later.
  std::string received() const {
    std::string text;
    pollfd ready{master_, POLLIN, 0};
    char buffer[4096];
    while (poll(&ready, 1, 500) > 0) {
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }

 private:
  int master_;
  int slave_ = -1;
  std::string path_;
};

}  // namespace

RunResult run_tool(const std::vector<std::string> &arguments, const RunOptions &options) {
  const std::string executable = options.executable.empty() ? tool_path() : options.executable;
  const fs::path out_path = scratch().fresh("stdout");
  const fs::path err_path = scratch().fresh("stderr");
  std::unique_ptr<Terminal> terminal;
  if (options.stdout_terminal) terminal = std::make_unique<Terminal>();
  const std::string target = terminal                      ? terminal->path()
                             : options.stdout_path.empty() ? out_path.string()
                                                           : options.stdout_path;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipe_ends[2] = {-1, -1};
  if (options.stdin_pipe) {
    if (pipe(pipe_ends) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, target.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);

  std::vector<std::string> words;
  if (runs_under_emulator()) {
    // The emulator (qemu-user) runs the tool named after its own words; its
    // -0 sets the first argument the tool sees, and it always gives one.
    words = emulator();
    if (options.argv0_given) words.insert(words.end(), {"-0", options.argv0});
    words.push_back(executable);
    words.insert(words.end(), arguments.begin(), arguments.end());
  } else if (!options.empty_argv) {
    words.push_back(options.argv0_given ? options.argv0 : executable);
    words.insert(words.end(), arguments.begin(), arguments.end());
  }
  const std::string program = runs_under_emulator() ? emulator().front() : executable;
  std::vector<char *> argv;
  argv.reserve(words.size() + 1);
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  const int failed = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (options.stdin_pipe) {
    // The child holds the only read end; closing the write end gives it EOF.
    close(pipe_ends[0]);
    close(pipe_ends[1]);
  }
  if (failed != 0) throw std::system_error(failed, std::generic_category(), "posix_spawn");
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0) {
  }

  RunResult result;
  if (terminal) {
    result.out = terminal->received();
  } else if (options.stdout_path.empty()) {
    result.out = read_all(out_path);
  }
  result.err = read_all(err_path);
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return result;
}

#endif

}  // namespace tolvane::testing
