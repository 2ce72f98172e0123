// Child processes for the tests on Windows: CreateProcess with files as the
// standard handles, or inside a pseudo console to see what a console shows.
// The test programs carry the UTF-8 code page manifest, so the narrow calls
// here take and give UTF-8 paths.
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "support/process.h"
#include "support/process_internal.h"

namespace fs = std::filesystem;

namespace tolvane::testing {
namespace {

// Wide enough that no diagnostic, however deep its paths, wraps.
constexpr SHORT CONSOLE_COLUMNS = 2000;
constexpr SHORT CONSOLE_ROWS = 50;

// A program built beside the test programs: the build's own paths are host
// paths, and under wine the tests already run as Windows programs.
std::string beside_tests(const char *name) {
  char buffer[EXECUTABLE_PATH_CAPACITY];
  if (!executable_path(buffer, sizeof buffer))
    throw std::runtime_error("cannot find the test's path");
  return (fs::u8path(buffer).parent_path() / fs::u8path(name)).u8string();
}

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

// Starts `command` with `in`, `out` and `err`, which it inherits, as its
// standard streams. `program` names the executable, or is null for the
// command's first word.
bool start_with_handles(const char *program, std::string command, HANDLE in, HANDLE out, HANDLE err,
                        PROCESS_INFORMATION &process) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  // Wine's process start fails now and then on a loaded machine (CI's bare
  // roots, three at a time): a start that fails is made again, twice, a
  // moment later. A program that started and failed is never run again.
  for (int attempt = 0;; ++attempt) {
    if (CreateProcessA(program, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process) != 0)
      return true;
    if (attempt == 2) return false;
    Sleep(200);
  }
}

// Reads `from` into `text` on a thread of its own until every writer has
// closed it: a pipe must be drained as it fills, or it stops the writer.
std::thread drain(HANDLE from, std::string &text) {
  return std::thread([from, &text] {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0)
      text.append(buffer, got);
  });
}

// Waits for a started process and returns its exit status.
int finish(const PROCESS_INFORMATION &process) {
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

// The text a console's output stream shows on a fresh screen: its control
// sequences (ESC [ ... final byte, ESC ] ... BEL or ESC \, two-byte escapes)
// take no room, except the cursor moving forward (ESC [ n C), which the
// console uses to draw blanks.
std::string shown_text(const std::string &stream) {
  std::string text;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    if (stream[i] != '\x1b') {
      text += stream[i];
    } else if (i + 1 < stream.size() && stream[i + 1] == '[') {
      const std::size_t parameters = i + 2;
      i = parameters;
      while (i < stream.size() && (stream[i] < 0x40 || stream[i] > 0x7E)) ++i;
      if (i < stream.size() && stream[i] == 'C') {
        const long count =
            std::strtol(stream.substr(parameters, i - parameters).c_str(), nullptr, 10);
        text.append(static_cast<std::size_t>(count > 0 ? count : 1), ' ');
      }
    } else if (i + 1 < stream.size() && stream[i + 1] == ']') {
      i += 2;
      while (i < stream.size() && stream[i] != '\a' &&
             !(stream[i] == '\x1b' && i + 1 < stream.size() && stream[i + 1] == '\\'))
        ++i;
      if (i < stream.size() && stream[i] == '\x1b') ++i;
    } else {
      ++i;
    }
  }
  return text;
}

// Runs `command` inside a new pseudo console and returns what the console
// showed, as the terminal at its other end receives it. A process started in
// a pseudo console under wine gets no standard handles of its own, so the
// console launcher beside the tests opens the console and starts the command
// with it as standard output and error.
RunResult run_in_console(const std::string &command) {
  HANDLE input_read = nullptr;
  HANDLE input_write = nullptr;
  HANDLE output_read = nullptr;
  HANDLE output_write = nullptr;
  if (!CreatePipe(&input_read, &input_write, nullptr, 0) ||
      !CreatePipe(&output_read, &output_write, nullptr, 0))
    throw std::runtime_error("cannot make the console's pipes");
  HPCON console = nullptr;
  if (CreatePseudoConsole(COORD{CONSOLE_COLUMNS, CONSOLE_ROWS}, input_read, output_write, 0,
                          &console) != S_OK)
    throw std::runtime_error("cannot make a pseudo console");
  // The console keeps its own ends.
  CloseHandle(input_read);
  CloseHandle(output_write);
  std::string shown;
  std::thread reader = drain(output_read, shown);

  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::string attributes(size, '\0');
  auto *const list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  InitializeProcThreadAttributeList(list, 1, 0, &size);
  UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console, sizeof console,
                            nullptr, nullptr);
  STARTUPINFOEXA startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.lpAttributeList = list;
  const std::string launcher = beside_tests("tolvane_console_launcher.exe");
  std::string launch = quote(launcher) + " " + quote(command);
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessA(launcher.c_str(), launch.data(), nullptr, nullptr, FALSE,
                                      EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                      &startup.StartupInfo, &process);
  RunResult result;
  if (started) result.status = finish(process);
  DeleteProcThreadAttributeList(list);
  ClosePseudoConsole(console);
  reader.join();
  CloseHandle(output_read);
  CloseHandle(input_write);
  if (!started) throw std::runtime_error("cannot start " + launcher);
  result.out = shown_text(shown);
  result.line_end = "\r\n";
  return result;
}

// Runs `command` with standard output and standard error both on the client
// end of a new named pipe called `name`, as an MSYS2 terminal gives them, and
// returns what came through the pipe.
RunResult run_on_named_pipe(const std::string &command, const std::string &name) {
  const std::string path = "\\\\.\\pipe\\" + name;
  const HANDLE server = CreateNamedPipeA(path.c_str(), PIPE_ACCESS_INBOUND,
                                         PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536,
                                         65536, 0, nullptr);
  if (server == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make the pipe " + path);
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const HANDLE client =
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, 0, nullptr);
  if (client == INVALID_HANDLE_VALUE) {
    CloseHandle(server);
    throw std::runtime_error("cannot open the pipe " + path);
  }
  std::string carried;
  std::thread reader = drain(server, carried);
  HANDLE in = open_inheritable("NUL", false);
  PROCESS_INFORMATION process{};
  const bool started = start_with_handles(nullptr, command, in, client, client, process);
  CloseHandle(in);
  // The child holds the only write end now: the reader ends with it.
  CloseHandle(client);
  RunResult result;
  if (started) result.status = finish(process);
  reader.join();
  CloseHandle(server);
  if (!started) throw std::runtime_error("cannot start " + command);
  result.out = carried;
  result.line_end = "\r\n";
  return result;
}

}  // namespace

std::string tool_path() { return beside_tests(TOLVANE_BINARY_NAME); }

std::string scan_path() { return beside_tests(TOLVANE_SCAN_BINARY_NAME); }

bool is_posix() { return false; }

bool runs_under_emulator() { return false; }

std::string null_device() { return "NUL"; }

void resize_file(std::FILE *stream, std::uint64_t size) {
  if (_chsize_s(_fileno(stream), static_cast<long long>(size)) != 0)
    throw std::runtime_error("cannot resize a temporary file");
}

std::FILE *temporary_file() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  // GetTempFileNameW makes the file under a name of its own, so that no two
  // tests share one; "D" removes it when it is closed.
  if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"tlv", 0, name) == 0)
    throw std::runtime_error("cannot name a temporary file");
  std::FILE *const file = _wfopen(name, L"w+bD");
  if (file == nullptr) throw std::runtime_error("cannot open a temporary file");
  return file;
}

std::string scratch_fifo(const std::string & /*name*/) {
  throw std::runtime_error("no FIFOs on Windows");
}

FifoWriter::FifoWriter(const std::string & /*path*/, const std::vector<std::uint8_t> & /*bytes*/)
    : descriptor_(-1) {
  throw std::runtime_error("no FIFOs on Windows");
}

FifoWriter::~FifoWriter() = default;

namespace {
// Empties a temporary file for the next walk.
void empty(std::FILE *stream) {
  std::fflush(stream);
  resize_file(stream, 0);
  std::rewind(stream);
}
}  // namespace

StandardErrorCapture::StandardErrorCapture() : saved_(_dup(2)), file_(temporary_file()) {
  if (saved_ < 0 || file_ == nullptr) throw std::runtime_error("cannot capture standard error");
}

StandardErrorCapture::~StandardErrorCapture() {
  stop();
  _close(saved_);
  std::fclose(file_);
  for (const int end : ends_)  // none here: the file serves
    if (end >= 0) _close(end);
}

// The descriptor takes the capture file's binary mode along: line ends
// arrive as the writer wrote them.
void StandardErrorCapture::start() {
  std::fflush(stderr);
  empty(file_);
  if (_dup2(_fileno(file_), 2) != 0) throw std::runtime_error("cannot capture standard error");
}

void StandardErrorCapture::stop() {
  std::fflush(stderr);
  _dup2(saved_, 2);
}

std::string StandardErrorCapture::take() {
  std::fflush(stderr);
  std::string text = file_contents(file_);
  empty(file_);  // standard error shares the file's position: it writes from the start again
  return text;
}

OutputCapture::OutputCapture() : stream_(temporary_file()) {}

OutputCapture::~OutputCapture() { std::fclose(stream_); }

void OutputCapture::clear() { empty(stream_); }

std::string OutputCapture::text() { return file_contents(stream_); }

std::string real_path(const std::string &executable) {
  char buffer[EXECUTABLE_PATH_CAPACITY];
  const DWORD length = GetFullPathNameA(executable.c_str(), sizeof buffer, buffer, nullptr);
  if (length == 0 || length >= sizeof buffer)
    throw std::runtime_error("cannot resolve " + executable);
  return std::string(buffer, length);
}

RunResult run_tool(const std::vector<std::string> &arguments, const RunOptions &options) {
  const std::string executable = options.executable.empty() ? tool_path() : options.executable;
  std::string command = quote(options.argv0_given ? options.argv0 : executable);
  for (const std::string &argument : arguments) command += " " + quote(argument);
  const Target &out_target = options.out;
  const Target &err_target = options.err;
  if (out_target.kind == Target::TERMINAL && err_target.kind == Target::TERMINAL)
    return run_in_console(command);
  if (out_target.kind == Target::NAMED_PIPE && err_target.kind == Target::NAMED_PIPE &&
      out_target.name == err_target.name)
    return run_on_named_pipe(command, out_target.name);
  // Files and devices, one per stream, and a pipe whose reader leaves for
  // standard output; the rest is POSIX's.
  for (const Target *target : {&out_target, &err_target}) {
    const bool leaving = target == &out_target && target->kind == Target::LEAVING_READER;
    if (target->kind != Target::CAPTURE && target->kind != Target::PATH && !leaving)
      throw std::logic_error("this standard stream target is not made on Windows");
  }
  if (options.in != Input::NULL_DEVICE)
    throw std::logic_error("standard input is the null device on Windows");

  const fs::path out_path = fresh_scratch_path("stdout");
  const fs::path err_path = fresh_scratch_path("stderr");
  HANDLE in = open_inheritable("NUL", false);
  HANDLE out = INVALID_HANDLE_VALUE;
  HANDLE reader = INVALID_HANDLE_VALUE;
  if (out_target.kind == Target::LEAVING_READER) {
    // Only the write end goes to the tool.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    if (CreatePipe(&reader, &out, &attributes, 0) == 0)
      throw std::runtime_error("cannot make a pipe");
    SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
  } else {
    out = open_inheritable(out_target.kind == Target::PATH ? out_target.name : out_path.u8string(),
                           true);
  }
  HANDLE err = open_inheritable(
      err_target.kind == Target::PATH ? err_target.name : err_path.u8string(), true);
  PROCESS_INFORMATION process{};
  const bool started = start_with_handles(executable.c_str(), command, in, out, err, process);
  const DWORD start_error = started ? 0 : GetLastError();
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (!started) {
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    throw std::runtime_error("cannot start " + executable + " (Windows error " +
                             std::to_string(start_error) + ")");
  }

  RunResult result;
  if (reader != INVALID_HANDLE_VALUE) {
    // Takes its bytes, then goes away while the tool still writes.
    char buffer[4096];
    DWORD got = 0;
    while (result.out.size() < out_target.bytes &&
           ReadFile(reader, buffer, sizeof buffer, &got, nullptr) && got > 0)
      result.out.append(buffer, got);
    CloseHandle(reader);
  }
  result.status = finish(process);
  if (out_target.kind == Target::CAPTURE) result.out = read_file(out_path);
  if (err_target.kind == Target::CAPTURE) result.err = read_file(err_path);
  result.line_end = "\r\n";  // the C runtime's text streams
  return result;
}

}  // namespace tolvane::testing
