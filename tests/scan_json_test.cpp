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

#include "image_builder.h"
#include "published_shapes.h"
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

TEST(ScanJson, EveryVerdictIsTolvanesInData) {
  const std::string folder = scratch_directory("json-shapes");
  std::vector<Shape> shapes = every_shape();
  if (is_posix()) {
    const auto game = two_side_game().bytes();
    shapes.push_back({"line\nfeed.fds", published_shape("cut.fds")});
    shapes.push_back({"carriage\rreturn.fds", game});
    shapes.push_back({"back\\slash.fds", game});
    shapes.push_back({"no-utf8-\xff\xfe.fds", published_shape("headered.fds")});
    // Control characters, and the separators some readers end a line at.
    shapes.push_back({"control-\x01-\x1f.fds", game});
    shapes.push_back({"line\xe2\x80\xa8paragraph\xe2\x80\xa9.fds", game});
  }
  std::map<std::string, std::string> names;  // each image's path, to its name
  for (const Shape &shape : shapes) {
    write_file(folder + SEP + shape.name, shape.bytes);
    names[folder + SEP + shape.name] = shape.name;
  }
  const RunResult scanned = run_scan({"--json", "--sides", folder});
  ASSERT_EQ(scanned.status, 1) << scanned.err;
  // No line holds a separator that a reader could split it at.
  EXPECT_EQ(scanned.out.find("\xe2\x80\xa8"), std::string::npos);
  EXPECT_EQ(scanned.out.find("\xe2\x80\xa9"), std::string::npos);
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
TEST(ScanJson, SidesOnlyWhenAskedFor) {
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
TEST(ScanJson, HeaderedImagesAreListedFromPastTheHeader) {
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
  // A diagnostic's byte is the file's: the excess begins a side past the header.
  const json &excess = past.at("diagnostics").at(0);
  EXPECT_NE(decoded(excess.at("text")).find(" excessive bytes"), std::string::npos) << excess;
  EXPECT_EQ(excess.at("at").get<long>(), 16 + 65500);
}

// A file whose range ends at $FFFFFFFF has that end, as the listing's
// number: 4294967295, not -1.
TEST(ScanJson, AnEndIsTheListingsNumber) {
  const std::string image = scratch_file(
      "wrapped.fds",
      ImageBuilder().side("WRAP").file(0, "NONE", 0x0000, 0).file(1, "HIGH", 0xFFFF, 2).bytes());
  const RunResult scanned = run_scan({"--json", "--sides", image});
  const json files =
      json::parse(lines_of(scanned.out, scanned.line_end).front()).at("sides").at(0).at("files");
  ASSERT_EQ(files.size(), 2U);
  EXPECT_EQ(files[0].at("end").get<std::uint64_t>(), 0xFFFFFFFFu);
  EXPECT_EQ(files[1].at("end").get<std::uint64_t>(), 0x10000u);
}

// A headered image copied, a copy's object, the scan's own trouble and the
// summary's counts in one run: the copy named by its own path and told; the
// trouble an object with the path it is about; the counts each their own; the
// status the exit status, trouble above attention.
TEST(ScanJson, CopiesTroubleAndCountsAreTheScans) {
  const std::string games = scratch_directory("json-fixed");
  const std::string image = games + SEP + "h.fds";
  write_file(image, published_shape("headered.fds"));
  const std::string missing = games + SEP + "missing.fds";
  const std::string fixed = scratch_directory("json-copies") + SEP + "F";
  const RunResult scanned = run_scan({"--json", "--fixed", fixed, image, missing});
  EXPECT_EQ(scanned.status, 2);
  const std::vector<std::string> lines = lines_of(scanned.out, scanned.line_end);
  ASSERT_EQ(lines.size(), 3U) << scanned.out;
  const json first = json::parse(lines[0]);
  EXPECT_EQ(first.at("type"), "image");
  const json &copy = first.at("copy");
  EXPECT_EQ(decoded(copy.at("path")), fixed + SEP + "h.fds");
  EXPECT_TRUE(copy.at("told").get<bool>());
  EXPECT_EQ(copy.at("status").get<int>(), 0);
  EXPECT_FALSE(copy.at("attention").get<bool>());
  const json trouble = json::parse(lines[1]);
  EXPECT_EQ(trouble.at("type"), "trouble");
  EXPECT_EQ(decoded(trouble.at("text")),
            "cannot access '" + missing + "': No such file or directory");
  EXPECT_EQ(decoded(trouble.at("path")), missing);
  const json summary = json::parse(lines[2]);
  EXPECT_EQ(summary.at("type"), "summary");
  EXPECT_EQ(summary.at("images").get<int>(), 1);
  EXPECT_EQ(summary.at("attention").get<int>(), 1);
  EXPECT_EQ(summary.at("fixed_copies").get<int>(), 1);
  EXPECT_EQ(summary.at("fixed_copies_attention").get<int>(), 0);
  EXPECT_TRUE(summary.at("trouble").get<bool>());
  EXPECT_EQ(summary.at("status").get<int>(), 2);
  std::map<std::string, int> cases;
  for (const auto &[word, count] : summary.at("cases").items()) cases[word] = count.get<int>();
  const std::map<std::string, int> expected = {{"header", 1},     {"trick", 0},    {"cut", 0},
                                               {"appended", 0},   {"no-image", 0}, {"empty", 0},
                                               {"unreadable", 0}, {"damaged", 0}};
  EXPECT_EQ(cases, expected);
}

// A command line refused before the scan starts is told as JSON too: its
// trouble, then the summary.
TEST(ScanJson, ARefusedCommandLineIsToldAsData) {
  const RunResult refused = run_scan({"--bogus", "--json"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, with_line_ends("tolvane-scan: unrecognized option '--bogus'\n"
                                        "Try 'tolvane-scan --help' for more information.\n",
                                        refused.line_end));
  const std::vector<std::string> lines = lines_of(refused.out, refused.line_end);
  ASSERT_EQ(lines.size(), 2U) << refused.out;
  const json trouble = json::parse(lines[0]);
  EXPECT_EQ(trouble.at("type"), "trouble");
  EXPECT_EQ(decoded(trouble.at("text")), "unrecognized option '--bogus'");
  EXPECT_FALSE(trouble.contains("path"));
  const json summary = json::parse(lines[1]);
  EXPECT_EQ(summary.at("status").get<int>(), 2);
  EXPECT_EQ(summary.at("images").get<int>(), 0);
}

// The fixed copies counted as they were written, in the closing line and in
// the summary alike: two copies, one of which still needs attention.
TEST(ScanJson, FixedCopiesAreCountedAsWritten) {
  const std::string games = scratch_directory("counted-copies");
  write_file(games + SEP + "a.fds", published_shape("headered.fds"));
  write_file(games + SEP + "b.fds", published_shape("cut-to-signature.fds"));
  const RunResult lines = run_scan({"--fixed", scratch_directory("counted-lines"), games});
  EXPECT_EQ(lines_of(lines.err, lines.line_end).back(),
            "tolvane-scan: 2 of 2 images need attention: 1 with a header, 1 cut short; 1 of 2 "
            "fixed copies still need attention");
  const RunResult data = run_scan({"--json", "--fixed", scratch_directory("counted-json"), games});
  const json summary = json::parse(lines_of(data.out, data.line_end).back());
  EXPECT_EQ(summary.at("fixed_copies").get<int>(), 2);
  EXPECT_EQ(summary.at("fixed_copies_attention").get<int>(), 1);
}

// --hashes and --dat as data: the hashes are keys of the image (its file's
// beside its disk's where it has a header), the games it is a list of the
// catalogue's names with what of the image matched, a game no image is an
// object of its own before the summary, which counts the catalogue and its
// cases; without a catalogue, none of these.
TEST(ScanJson, HashesAndCatalogueAreKeysOfTheImage) {
  const std::string folder = scratch_directory("json-catalogue");
  const auto whole = two_side_game().bytes();
  std::vector<std::uint8_t> header_abc = {'F', 'D', 'S', 0x1A, 1};
  header_abc.resize(16);
  header_abc.insert(header_abc.end(), {'a', 'b', 'c'});
  write_file(folder + SEP + "abc.fds", header_abc);
  write_file(folder + SEP + "other.fds", whole);
  const std::string dat = folder + SEP + "set.dat";
  write_file(dat, [] {
    const std::string text =
        "game ( name \"ABC\" rom ( name \"ABC.fds\" size 3 crc 352441c2 ) )\n"
        "game ( name \"Gone\" rom ( name \"Gone.fds\" size 3 crc 00000001 ) )\n";
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }());
  const RunResult scanned = run_scan({"--json", "--hashes", "--dat", dat, folder});
  EXPECT_EQ(scanned.status, 1);
  const std::vector<std::string> lines = lines_of(scanned.out, scanned.line_end);
  ASSERT_EQ(lines.size(), 4U) << scanned.out;
  const json abc = json::parse(lines[0]);
  EXPECT_EQ(abc.at("size").get<int>(), 3);
  EXPECT_EQ(abc.at("crc32"), "352441c2");
  EXPECT_EQ(abc.at("md5"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(abc.at("sha1"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(abc.at("file_size").get<int>(), 19);
  EXPECT_EQ(abc.at("file_crc32").get<std::string>().size(), 8U);
  EXPECT_EQ(abc.at("file_md5").get<std::string>().size(), 32U);
  EXPECT_EQ(abc.at("file_sha1").get<std::string>().size(), 40U);
  EXPECT_EQ(abc.at("catalogue"),
            json::parse(R"([{"game":{"text":"ABC"},"rom":{"text":"ABC.fds"},"of":"disk"}])"));
  EXPECT_EQ(abc.at("cases"), json::parse(R"(["header","misnamed"])"));
  const json other = json::parse(lines[1]);
  EXPECT_FALSE(other.contains("file_sha1"));
  EXPECT_EQ(other.at("catalogue"), json::array());
  EXPECT_EQ(other.at("cases"), json::parse(R"(["uncatalogued"])"));
  EXPECT_EQ(json::parse(lines[2]),
            json::parse(R"({"type":"missing","game":{"text":"Gone"},"catalogue":{"text":)" +
                        json(dat).dump() + "}}"));
  const json summary = json::parse(lines[3]);
  EXPECT_EQ(summary.at("catalogue"), json::parse(R"({"games":2,"missing":1})"));
  EXPECT_EQ(summary.at("cases").at("uncatalogued").get<int>(), 1);
  EXPECT_EQ(summary.at("cases").at("misnamed").get<int>(), 1);

  // Without them: no hash, no catalogue, nor its cases.
  const RunResult plain = run_scan({"--json", folder});
  for (const std::string &line : lines_of(plain.out, plain.line_end)) {
    const json object = json::parse(line);
    EXPECT_FALSE(object.contains("sha1")) << line;
    EXPECT_FALSE(object.contains("catalogue")) << line;
    if (object.at("type") == "summary") {
      EXPECT_FALSE(object.at("cases").contains("misnamed"));
    }
  }
}

}  // namespace
}  // namespace tolvane::testing
