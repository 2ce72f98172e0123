// Scratch files and the tool's names for the tests that run the built tool:
// the part that is the same on every platform.
#include "support/process.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

#include "support/process_internal.h"

namespace fs = std::filesystem;

namespace tolvane::testing {
namespace {

// One scratch directory per test program, removed at exit. Paths go through
// u8path and u8string: a narrow std::filesystem path is not UTF-8 on Windows.
struct Scratch {
  fs::path root;
  int next = 0;
  Scratch() {
    std::error_code ignored;
    const fs::path base = fs::temp_directory_path();
    std::random_device random;
    // create_directory returns false both for a name already taken and for an error, so either
    // leads to another try under a new name. The check follows the try: attempts 0 to 1001 may
    // fail, 1002 in all, before this throws.
    for (int attempt = 0;; ++attempt) {
      root = base / ("tolvane-test-" + std::to_string(random()) + "-" + std::to_string(attempt));
      if (fs::create_directory(root, ignored)) break;
      if (attempt > 1000) throw std::runtime_error("cannot make a scratch directory");
    }
  }
  ~Scratch() {
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;
};

// Made on first use, so a program that asks for no scratch path creates no directory; as a static
// it is destroyed, and its tree removed, at normal exit.
Scratch &scratch() {
  static Scratch instance;
  return instance;
}

}  // namespace

fs::path fresh_scratch_path(const std::string &name) {
  // The counter gives each call its own directory, so equal names never meet: two first calls for
  // "a.fds" yield 0/a.fds and 1/a.fds under the root.
  const fs::path dir = scratch().root / std::to_string(scratch().next++);
  fs::create_directory(dir);
  return dir / fs::u8path(name);
}

std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string tool_real_path() { return real_path(tool_path()); }

std::string file_contents(std::FILE *stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  char buffer[4096];
  // Reads until fread returns 0, keeping zero bytes: 5000 bytes arrive as 4096, then 904. The
  // stream is left at its end.
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, got);
  return text;
}

std::string tool_diagnostic(const std::string &message) {
  return tool_real_path() + ": " + message;
}

std::string scratch_file(const std::string &name, const std::string &bytes) {
  const fs::path path = fresh_scratch_path(name);
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.u8string());
  return path.u8string();
}

std::string scratch_file(const std::string &name, const std::vector<unsigned char> &bytes) {
  return scratch_file(name, std::string(bytes.begin(), bytes.end()));
}

std::string scratch_directory(const std::string &name) {
  // Only the parent exists so far; the named directory itself still has to be made.
  const fs::path path = fresh_scratch_path(name);
  fs::create_directory(path);
  return path.u8string();
}

std::string scratch_copy_of_tool(const std::string &directory) {
  const fs::path tool = fs::u8path(tool_path());
  const fs::path copy = fs::u8path(scratch_directory(directory)) / tool.filename();
  // copy_file throws if the destination exists, which the fresh directory rules out.
  fs::copy_file(tool, copy);
  return copy.u8string();
}

}  // namespace tolvane::testing
