// Child processes for the tests on POSIX systems: posix_spawn, pipes and
// pseudo-terminals, and the emulator that runs cross-built programs.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "support/process.h"
#include "support/process_internal.h"

extern char **environ;  // NOLINT(readability-redundant-declaration): not declared everywhere

namespace fs = std::filesystem;

namespace tolvane::testing {
namespace {

// The emulator the build runs the target's programs with, as its words; empty
// where they run natively.
const std::vector<std::string> &emulator() {
  static const std::vector<std::string> words TOLVANE_EMULATOR;
  return words;
}

// A pseudo-terminal whose output processing is off, so that its master side
// receives exactly the bytes a program writes to it (no LF to CR LF).
class Terminal {
 public:
  explicit Terminal(int columns) : master_(posix_openpt(O_RDWR | O_NOCTTY)) {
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
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = columns > 0 ? 24 : 0;
    if (ioctl(slave_, TIOCSWINSZ, &size) != 0)
      throw std::system_error(errno, std::generic_category(), "TIOCSWINSZ");
  }
  ~Terminal() {
    close(slave_);
    close(master_);
  }
  Terminal(const Terminal &) = delete;
  Terminal &operator=(const Terminal &) = delete;

  const std::string &path() const { return path_; }

  // What the program wrote, once it has ended. The kernel hands bytes
  // written to the terminal over to the master side a moment later, in the
  // order they were written: a mark written after the program's last byte
  // arrives after all of them, and ends the read.
  std::string received() const {
    static const std::string mark = "\x01\x02tolvane-test-end\x02\x01";
    if (write(slave_, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size()))
      throw std::system_error(errno, std::generic_category(), "write terminal");
    std::string text;
    pollfd ready{master_, POLLIN, 0};
    char buffer[4096];
    // A generous limit, so that a lost mark fails the test instead of hanging it.
    while (text.size() < mark.size() ||
           text.compare(text.size() - mark.size(), mark.size(), mark) != 0) {
      if (poll(&ready, 1, 10000) <= 0) return text;
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) return text;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    text.resize(text.size() - mark.size());
    return text;
  }

 private:
  int master_;
  int slave_ = -1;
  std::string path_;
};

// Waits for `child` to end and returns its wait status; past `seconds` (when
// not 0) kills it first.
int wait_for(pid_t child, int seconds) {
  int wait_status = 0;
  if (seconds > 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      const pid_t ended = waitpid(child, &wait_status, WNOHANG);
      if (ended == child) return wait_status;
      if (ended < 0 && errno != EINTR) break;
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child, SIGKILL);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  return wait_status;
}

}  // namespace

std::string tool_path() { return TOLVANE_BINARY; }

std::string scan_path() { return TOLVANE_SCAN_BINARY; }

bool is_posix() { return true; }

bool runs_under_emulator() { return !emulator().empty(); }

std::string null_device() { return "/dev/null"; }

void resize_file(std::FILE *stream, std::uint64_t size) {
  if (ftruncate(fileno(stream), static_cast<off_t>(size)) != 0)
    throw std::system_error(errno, std::generic_category(), "ftruncate");
}

std::string real_path(const std::string &executable) { return fs::canonical(executable).string(); }

std::FILE *temporary_file() {
  std::FILE *const file = std::tmpfile();
  if (file == nullptr) throw std::system_error(errno, std::generic_category(), "tmpfile");
  return file;
}

std::string scratch_fifo(const std::string &name) {
  const fs::path path = fresh_scratch_path(name);
  if (mkfifo(path.c_str(), 0600) != 0)
    throw std::system_error(errno, std::generic_category(), "mkfifo");
  return path.string();
}

FifoWriter::FifoWriter(const std::string &path, const std::vector<std::uint8_t> &bytes)
    // Read and write: Linux opens a FIFO so at once, with no reader; this
    // end also keeps what it wrote from being taken for a closed FIFO.
    : descriptor_(open(path.c_str(), O_RDWR | O_NONBLOCK)) {
  if (descriptor_ < 0) throw std::system_error(errno, std::generic_category(), "open FIFO");
  if (!bytes.empty() && write(descriptor_, bytes.data(), bytes.size()) <= 0)
    throw std::system_error(errno, std::generic_category(), "write FIFO");
}

FifoWriter::~FifoWriter() { close(descriptor_); }

StandardErrorCapture::StandardErrorCapture() : saved_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
  // The tools the tests start inherit none of it.
  if (saved_ < 0 || pipe(ends_) != 0 || fcntl(ends_[0], F_SETFD, FD_CLOEXEC) != 0 ||
      fcntl(ends_[1], F_SETFD, FD_CLOEXEC) != 0 || fcntl(ends_[0], F_SETFL, O_NONBLOCK) != 0)
    throw std::system_error(errno, std::generic_category(), "standard error capture");
}

StandardErrorCapture::~StandardErrorCapture() {
  stop();
  close(saved_);
  close(ends_[0]);
  close(ends_[1]);
  if (file_ != nullptr) std::fclose(file_);  // none here: the pipe serves
}

void StandardErrorCapture::start() {
  std::fflush(stderr);
  take();  // nothing left over from an earlier walk
  if (dup2(ends_[1], STDERR_FILENO) < 0)
    throw std::system_error(errno, std::generic_category(), "dup2");
}

void StandardErrorCapture::stop() { dup2(saved_, STDERR_FILENO); }

std::string StandardErrorCapture::take() {
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  // A read takes all the pipe holds, up to the buffer's size: a short one
  // leaves it empty.
  while ((got = read(ends_[0], buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
    if (static_cast<std::size_t>(got) < sizeof buffer) break;
  }
  return text;
}

OutputCapture::OutputCapture() : stream_(open_memstream(&buffer_, &size_)) {
  if (stream_ == nullptr) throw std::system_error(errno, std::generic_category(), "open_memstream");
}

OutputCapture::~OutputCapture() {
  std::fclose(stream_);
  std::free(buffer_);
}

void OutputCapture::clear() {
  // Back to the start: what is written next counts from there.
  std::fseek(stream_, 0, SEEK_SET);
  std::clearerr(stream_);
}

std::string OutputCapture::text() {
  std::fflush(stream_);
  return std::string(buffer_, size_);
}

RunResult run_tool(const std::vector<std::string> &arguments, const RunOptions &options) {
  const std::string executable = options.executable.empty() ? tool_path() : options.executable;
  const fs::path out_path = fresh_scratch_path("stdout");
  const fs::path err_path = fresh_scratch_path("stderr");
  if (options.out.kind == Target::NAMED_PIPE || options.err.kind == Target::NAMED_PIPE)
    throw std::logic_error("named pipes as standard streams are Windows'");
  std::unique_ptr<Terminal> terminal;
  const bool out_on_terminal = options.out.kind == Target::TERMINAL;
  const bool err_on_terminal = options.err.kind == Target::TERMINAL;
  if (out_on_terminal || err_on_terminal)
    terminal =
        std::make_unique<Terminal>(out_on_terminal ? options.out.columns : options.err.columns);
  // Where a stream that is not closed is opened.
  const auto opened_at = [&terminal](const Target &target, const fs::path &capture) {
    if (target.kind == Target::TERMINAL) return terminal->path();
    if (target.kind == Target::PATH) return target.name;
    return capture.string();
  };
  const std::string out_target = opened_at(options.out, out_path);
  const std::string err_target = opened_at(options.err, err_path);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipe_ends[2] = {-1, -1};
  const bool stdin_pipe = options.in == Input::EMPTY_PIPE;
  if (stdin_pipe) {
    if (pipe(pipe_ends) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  // Standard output into a pipe, read as the run goes.
  int out_pipe[2] = {-1, -1};
  if (options.err.kind == Target::PIPE) throw std::logic_error("a pipe is for standard output");
  if (options.out.kind == Target::PIPE) {
    if (pipe(out_pipe) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, out_pipe[1]);
  }
  const std::pair<int, const std::string *> streams[] = {{1, &out_target}, {2, &err_target}};
  for (const auto &[descriptor, target] : streams) {
    if ((descriptor == 1 ? options.out : options.err).kind == Target::PIPE) continue;
    if ((descriptor == 1 ? options.out : options.err).kind == Target::CLOSED) {
      posix_spawn_file_actions_addclose(&actions, descriptor);
    } else {
      posix_spawn_file_actions_addopen(&actions, descriptor, target->c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0600);
    }
  }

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
  if (stdin_pipe) {
    // The child holds the only read end; closing the write end gives it EOF.
    close(pipe_ends[0]);
    close(pipe_ends[1]);
  }
  // The pipe is read to its end, which comes when the program ends, before
  // the program is waited for: on this one thread, as qemu-user runs a
  // program that starts others best.
  std::string piped;
  if (out_pipe[0] >= 0) {
    close(out_pipe[1]);
    char buffer[4096];
    ssize_t got = 0;
    while (failed == 0 &&
           ((got = read(out_pipe[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)))
      if (got > 0) piped.append(buffer, static_cast<std::size_t>(got));
    close(out_pipe[0]);
  }
  if (failed != 0) throw std::system_error(failed, std::generic_category(), "posix_spawn");
  int wait_status =
      wait_for(child, options.time_limit_seconds);  // the W* macros of macOS take no const

  RunResult result;
  result.out = piped;
  if (terminal) {
    // The terminal's text is the text of the stream on it.
    (out_on_terminal ? result.out : result.err) = terminal->received();
  }
  if (options.out.kind == Target::CAPTURE) result.out = read_file(out_path);
  if (options.err.kind == Target::CAPTURE) result.err = read_file(err_path);
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  return result;
}

}  // namespace tolvane::testing
