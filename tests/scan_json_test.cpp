// tolvane-scan --json read back with a real JSON parser: for every image the
// suite builds, and names with a line feed, a carriage return, a backslash or
// bytes that are no UTF-8, the data says what tolvane says, and its sides and
// files are tolvane's listing.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/every_shape.h"
#include "support/process.h"
#include "support/scan_run.h"
#include "two_side_game.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tolvane::testing {
namespace {

std::string from_base64(const std::string &text) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  unsigned group = 0;
  int bits = 0;
  for (const char c : text) {
    if (c == '=') break;
    group = (group << 6u) | static_cast<unsigned>(alphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((group >> static_cast<unsigned>(bits)) & 0xFFu);
    }
  }
  return bytes;
}

// The bytes a name or a text stands for: {"text": ...} or {"bytes": base64}.
std::string decoded(const json &value) {
  if (value.contains("text")) return value.at("text").get<std::string>();
  return from_base64(value.at("bytes").get<std::string>());
}

// A line made by printf's own conversions, as tolvane makes its listing.
std::string formatted(const char *format, ...) __attribute__((format(printf, 1, 2)));
// NOLINTNEXTLINE(cert-dcl50-cpp): C variadic, so that its formats are checked
std::string formatted(const char *format, ...) {
  char line[128];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  return line;
}

// tolvane's listing, made from the sides and files of an image's object:
// each side's line and separator, its files' lines, and its closing
// separator but where a file's block ended the walk (status 6 or 7).
std::string listing_of(const json &image) {
  const std::string separator(54, '-');
  std::string text;
  const auto &sides = image.at("sides");
  const int status = image.at("status").get<int>();
  for (std::size_t s = 0; s < sides.size(); ++s) {
    const json &side = sides[s];
    text += formatted("DISK '%-4s'  Side %s  Files %d  Maker $%02X  Version $%02X\n",
                      decoded(side.at("disk_name")).c_str(),
                      side.at("side").get<std::string>().c_str(), side.at("file_count").get<int>(),
                      side.at("maker").get<unsigned>(), side.at("version").get<unsigned>());
    text += separator + "\n";
    for (const json &file : side.at("files"))
      text += formatted("%03d $%02X '%-8s' $%04X-$%04X [%s]\n", file.at("number").get<int>(),
                        file.at("id").get<unsigned>(), decoded(file.at("name")).c_str(),
                        file.at("load").get<unsigned>(),
                        static_cast<unsigned>(file.at("end").get<long>()),
                        file.at("kind_text").get<std::string>().c_str());
    const bool last = s + 1 == sides.size();
    if (!last || (status != 6 && status != 7)) text += separator + "\n";
  }
  return text;
}

TEST(Json, EveryVerdictIsTolvanesInData) {
  const std::string folder = scratch_directory("json-shapes");
  std::vector<Shape> shapes = every_shape();
  if (is_posix()) {
    const auto game = two_side_game().bytes();
    shapes.push_back({"line\nfeed.fds", published_shape("cut.fds")});
    shapes.push_back({"carriage\rreturn.fds", game});
    shapes.push_back({"back\\slash.fds", game});
    shapes.push_back({"no-utf8-\xff\xfe.fds", published_shape("headered.fds")});
  }
  std::map<std::string, std::string> names;  // each image's path, to its name
  for (const Shape &shape : shapes) {
    write_file(folder + SEP + shape.name, shape.bytes);
    names[folder + SEP + shape.name] = shape.name;
  }
  const RunResult scanned = run_scan({"--json", "--sides", folder});
  ASSERT_EQ(scanned.status, 1) << scanned.err;
  const std::vector<std::string> lines = lines_of(scanned.out, scanned.line_end);
  ASSERT_EQ(lines.size(), shapes.size() + 1);
  const std::string prefix = tool_real_path() + ": ";
  std::size_t attention = 0;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const json image = json::parse(lines[i]);
    ASSERT_EQ(image.at("type"), "image");
    const std::string path = decoded(image.at("path"));
    ASSERT_EQ(names.count(path), 1U) << lines[i];
    SCOPED_TRACE(names[path]);
    const RunResult listed = run_tool({path});
    EXPECT_EQ(image.at("status").get<int>(), listed.status);
    EXPECT_EQ(image.at("listed_from").get<int>(), 0);
    std::vector<std::string> diagnostics;
    for (const json &diagnostic : image.at("diagnostics"))
      diagnostics.push_back(prefix + decoded(diagnostic.at("text")));
    EXPECT_EQ(diagnostics, lines_of(listed.err, listed.line_end));
    const bool needs = listed.status != 0 || !listed.err.empty() || listed.out.empty();
    EXPECT_EQ(image.at("attention").get<bool>(), needs);
    attention += needs ? 1 : 0;
    // Every note has its kind, and an image that needs attention its cases.
    for (const json &note : image.at("notes"))
      EXPECT_FALSE(note.at("kind").get<std::string>().empty());
    EXPECT_EQ(image.at("cases").empty(), !needs);
    EXPECT_EQ(with_line_ends(listing_of(image), listed.line_end), listed.out);
  }
  const json summary = json::parse(lines.back());
  EXPECT_EQ(summary.at("type"), "summary");
  EXPECT_EQ(summary.at("images").get<std::size_t>(), shapes.size());
  EXPECT_EQ(summary.at("attention").get<std::size_t>(), attention);
  EXPECT_EQ(summary.at("status").get<int>(), 1);
}

// Without --sides or -o an image's object has no sides; --sides needs --json.
TEST(Json, SidesOnlyWhenAskedFor) {
  const std::string image = scratch_file("asked.fds", two_side_game().bytes());
  const RunResult plain = run_scan({"--json", image});
  EXPECT_EQ(plain.status, 0);
  EXPECT_FALSE(json::parse(lines_of(plain.out, plain.line_end).front()).contains("sides"));
  const std::string listings = scratch_directory("json-listings");
  const RunResult listed = run_scan({"--json", "-o", listings, image});
  EXPECT_TRUE(json::parse(lines_of(listed.out, listed.line_end).front()).contains("sides"));
  expect_result(run_scan({"--sides", image}), "",
                "tolvane-scan: --sides tells the sides in JSON: it needs --json\n"
                "Try 'tolvane-scan --help' for more information.\n",
                2);
}

// With -H an image with a header is walked past it: its object says where
// its listing begins, and its verdict and sides are tolvane's on the image
// without the header; one without a header is walked from its first byte.
TEST(Json, HeaderedImagesAreListedFromPastTheHeader) {
  const std::vector<unsigned char> headered = published_shape("headered.fds");
  const std::string image = scratch_file("headered.fds", headered);
  const std::string bare =
      scratch_file("bare.fds", std::vector<unsigned char>(headered.begin() + 16, headered.end()));
  const std::string plain = scratch_file("plain.fds", two_side_game().bytes());
  const RunResult scanned = run_scan({"--json", "--sides", "-H", image, plain});
  const std::vector<std::string> lines = lines_of(scanned.out, scanned.line_end);
  ASSERT_EQ(lines.size(), 3U) << scanned.out;
  const json past = json::parse(lines[0]);
  EXPECT_EQ(past.at("listed_from").get<int>(), 16);
  const RunResult listed = run_tool({bare});
  EXPECT_EQ(past.at("status").get<int>(), listed.status);
  EXPECT_EQ(with_line_ends(listing_of(past), listed.line_end), listed.out);
  EXPECT_EQ(json::parse(lines[1]).at("listed_from").get<int>(), 0);
}

}  // namespace
}  // namespace tolvane::testing
