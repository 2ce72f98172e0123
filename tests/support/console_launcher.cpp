// Starts one command inside the Windows console this launcher runs in, with
// standard output and standard error on that console, and exits with the
// command's status. A test starts it in a pseudo console to see what a user's
// console shows: under wine a process started there directly gets no
// standard handles. The console is set to code page 437, as a console in its
// own code page is, so that text written as bytes shows as those bytes do.
//
// Usage: tolvane_console_launcher "COMMAND LINE"
// Its own failures exit with 120 and up, above every status of the tool.
#include <windows.h>

#include <string>

int main(int argc, char **argv) {
  if (argc != 2) return 120;
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const HANDLE console =
      CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherited, OPEN_EXISTING, 0, nullptr);
  const HANDLE nothing = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherited, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE || nothing == INVALID_HANDLE_VALUE) return 121;
  if (!SetConsoleOutputCP(437)) return 122;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = console;
  startup.hStdError = console;
  PROCESS_INFORMATION process{};
  // Under wine, starting a process inside a pseudo console has now and then
  // failed while the machine was busy with other tests, and worked when tried
  // again; a start that keeps failing is still this launcher's 123.
  for (int attempt = 0;; ++attempt) {
    std::string command = argv[1];
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process))
      break;
    if (attempt == 4) return 123;
    Sleep(200);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 124;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
