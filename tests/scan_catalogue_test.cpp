// tolvane-scan's hashes and catalogues: --hashes gives each image's disk
// (past a header) and file as sha1sum, md5sum and a CRC32 of the bytes give
// them, from files and archives' entries alike, and changes no verdict;
// --dat names each image by its game in XML and text catalogues alike,
// tells the ones it does not hold, names otherwise or holds without their
// header, and counts its games that no image is; a hostile catalogue is the
// scan's trouble, in bounded time, before any image is checked.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "published_shapes.h"
#if TOLVANE_ARCHIVES
#include "archive_maker.h"
#endif
#include "support/every_shape.h"
#include "support/process.h"
#include "support/scan_run.h"
#include "two_side_game.h"

namespace fs = std::filesystem;

namespace tolvane::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes text_bytes(const std::string &text) { return Bytes(text.begin(), text.end()); }

Bytes headered(const Bytes &image) {
  Bytes bytes = {'F', 'D', 'S', 0x1A, 2};
  bytes.resize(16);
  bytes.insert(bytes.end(), image.begin(), image.end());
  return bytes;
}

// The CRC32 of zip and of catalogues, a bit at a time: the test's own.
std::uint32_t crc32_of(const Bytes &bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1u) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
  return text;
}

// The hashes of an image as the scan's lines give them: its disk, and its
// file when the disk is past a header.
struct Hashes {
  std::string size, crc32, md5, sha1;
};
struct ImageHashes {
  Hashes disk;
  bool headered = false;
  Hashes file;
};

// The lines of --hashes, by path.
std::map<std::string, ImageHashes> hashes_in(const std::string &out, const std::string &line_end) {
  static const std::regex digest(
      "size ([0-9]+) crc32 ([0-9a-f]{8}) md5 ([0-9a-f]{32}) sha1 ([0-9a-f]{40})");
  static const std::regex line("(.*): disk (size [^,]*)(, file (size .*))?");
  std::map<std::string, ImageHashes> found;
  for (const std::string &text : lines_of(out, line_end)) {
    std::smatch parts;
    if (!std::regex_match(text, parts, line)) continue;
    ImageHashes &hashes = found[parts[1].str()];
    std::smatch values;
    const std::string disk = parts[2].str();
    EXPECT_TRUE(std::regex_match(disk, values, digest)) << text;
    hashes.disk = {values[1].str(), values[2].str(), values[3].str(), values[4].str()};
    hashes.headered = parts[3].matched;
    if (!hashes.headered) continue;
    const std::string file = parts[4].str();
    EXPECT_TRUE(std::regex_match(file, values, digest)) << text;
    hashes.file = {values[1].str(), values[2].str(), values[3].str(), values[4].str()};
  }
  return found;
}

// What coreutils' program prints of `bytes`, written to a file of their own:
// the digest before its two spaces.
std::string coreutils_digest(const std::string &program, const Bytes &bytes) {
  const std::string file =
      scratch_file("hashed.bin", std::vector<unsigned char>(bytes.begin(), bytes.end()));
  RunOptions options;
  options.executable = program;
  const RunResult run = run_tool({file}, options);
  EXPECT_EQ(run.status, 0) << program << ": " << run.err;
  return run.out.substr(0, run.out.find(' '));
}

Hashes expected_hashes(const Bytes &bytes) {
  return {std::to_string(bytes.size()), hex8(crc32_of(bytes)),
          coreutils_digest("/usr/bin/md5sum", bytes), coreutils_digest("/usr/bin/sha1sum", bytes)};
}

void expect_same(const Hashes &got, const Hashes &expected) {
  EXPECT_EQ(got.size, expected.size);
  EXPECT_EQ(got.crc32, expected.crc32);
  EXPECT_EQ(got.md5, expected.md5);
  EXPECT_EQ(got.sha1, expected.sha1);
}

// Published test values: the hashes of "abc", of nothing at all and of a
// million 'a's. The line is one a file, with -v or not, its disk past a
// header alone.
TEST(ScanHashes, LinesGiveThePublishedValues) {
  const std::string folder = scratch_directory("hashes-vectors");
  write_file(folder + SEP + "abc.fds", text_bytes("abc"));
  write_file(folder + SEP + "empty.fds", {});
  Bytes header_abc = headered(text_bytes("abc"));
  write_file(folder + SEP + "header-abc.fds", header_abc);
  // A million bytes of 'a', read past the scan's window four times over.
  const Bytes million(1000000, 'a');
  write_file(folder + SEP + "million.fds", million);
  const std::string abc =
      "size 3 crc32 352441c2 md5 900150983cd24fb0d6963f7d28e17f72 sha1 "
      "a9993e364706816aba3e25717850c26c9cd0d89d";
  for (const bool verbose : {false, true}) {
    std::vector<std::string> arguments = {"--hashes", folder};
    if (verbose) arguments.insert(arguments.begin(), "-v");
    const RunResult scanned = run_scan(arguments);
    EXPECT_EQ(scanned.status, 1) << scanned.err;
    std::vector<std::string> hash_lines;
    for (const std::string &line : lines_of(scanned.out, scanned.line_end))
      if (line.find(": disk ") != std::string::npos) hash_lines.push_back(line);
    ASSERT_EQ(hash_lines.size(), 4U) << scanned.out;
    EXPECT_EQ(hash_lines[0], folder + SEP + "abc.fds: disk " + abc);
    EXPECT_EQ(hash_lines[1],
              folder + SEP +
                  "empty.fds: disk size 0 crc32 00000000 md5 d41d8cd98f00b204e9800998ecf8427e "
                  "sha1 da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(hash_lines[2].substr(0, hash_lines[2].find(", file ")),
              folder + SEP + "header-abc.fds: disk " + abc);
    EXPECT_NE(hash_lines[2].find(", file size 19 crc32 " + hex8(crc32_of(header_abc)) + " md5 "),
              std::string::npos)
        << hash_lines[2];
    EXPECT_EQ(hash_lines[3], folder + SEP + "million.fds: disk size 1000000 crc32 " +
                                 hex8(crc32_of(million)) +
                                 " md5 7707d6ae4e027c70eea2a935c2296f21 sha1 "
                                 "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  }
}

// Every shape the suite builds, one past the scan's read window, and the
// same images as zips' entries: the disk as `tail -c +17 | sha1sum` gives it
// where the image has a header, the file as sha1sum gives it; and the
// verdicts are those of the scan without --hashes.
TEST(ScanHashes, EveryShapeAsCoreutilsHashesIt) {
  // (Under an emulator, this machine's programs are no target's.)
  if (!is_posix() || runs_under_emulator() || !fs::exists("/usr/bin/sha1sum") ||
      !fs::exists("/usr/bin/md5sum"))
    GTEST_SKIP() << "needs coreutils' sha1sum and md5sum";
  const std::string folder = scratch_directory("hashes-shapes");
  std::vector<Shape> shapes = every_shape();
  Bytes large;
  for (int side = 0; side < 5; ++side) {
    const Bytes game = two_side_game().bytes();
    large.insert(large.end(), game.begin(), game.end());
  }
  shapes.push_back({"large-headered.fds", headered(large)});
  std::map<std::string, Bytes> by_path;
  for (const Shape &shape : shapes) {
    write_file(folder + SEP + shape.name, shape.bytes);
    by_path[folder + SEP + shape.name] = shape.bytes;
  }
#if TOLVANE_ARCHIVES
  for (const Shape &shape : shapes) {
    write_file(folder + SEP + shape.name + ".zip",
               make_archive(Packing::ZIP_DEFLATED, {{shape.name, shape.bytes}}));
    by_path[folder + SEP + shape.name + ".zip" + SEP + shape.name] = shape.bytes;
  }
#endif
  const RunResult hashed = run_scan({"--hashes", folder});
  const RunResult plain = run_scan({folder});
  EXPECT_EQ(hashed.status, plain.status);
  EXPECT_EQ(hashed.err, plain.err);
  std::string verdicts;
  for (const std::string &line : lines_of(hashed.out, hashed.line_end))
    if (line.find(": disk size ") == std::string::npos) verdicts += line + hashed.line_end;
  EXPECT_EQ(verdicts, plain.out);

  const std::map<std::string, ImageHashes> found = hashes_in(hashed.out, hashed.line_end);
  ASSERT_EQ(found.size(), by_path.size());
  for (const auto &[path, bytes] : by_path) {
    SCOPED_TRACE(path);
    ASSERT_EQ(found.count(path), 1U);
    const ImageHashes &got = found.at(path);
    const bool has_header = bytes.size() >= 16 && bytes[0] == 'F' && bytes[1] == 'D' &&
                            bytes[2] == 'S' && bytes[3] == 0x1A;
    EXPECT_EQ(got.headered, has_header);
    if (has_header) {
      expect_same(got.disk, expected_hashes(Bytes(bytes.begin() + 16, bytes.end())));
      expect_same(got.file, expected_hashes(bytes));
    } else {
      expect_same(got.disk, expected_hashes(bytes));
    }
  }
}

// One rom of a catalogue, each hash empty where the catalogue gives none.
struct DatRom {
  std::string game, rom, size, crc, md5, sha1;
};

std::string xml_escaped(const std::string &text) {
  std::string out;
  for (const char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

// The catalogue as Logiqx XML, a game for each run of roms of one name.
std::string as_xml(const std::vector<DatRom> &roms) {
  std::string text =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
      "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
      "<datafile>\n\t<header>\n\t\t<name>Test set</name>\n\t</header>\n";
  for (std::size_t i = 0; i < roms.size(); ++i) {
    const DatRom &rom = roms[i];
    if (i == 0 || roms[i - 1].game != rom.game)
      text += "\t<game name=\"" + xml_escaped(rom.game) + "\">\n\t\t<description>" +
              xml_escaped(rom.game) + "</description>\n";
    text += "\t\t<rom name=\"" + xml_escaped(rom.rom) + "\"";
    for (const auto &[key, value] : std::vector<std::pair<std::string, std::string>>{
             {"size", rom.size}, {"crc", rom.crc}, {"md5", rom.md5}, {"sha1", rom.sha1}})
      if (!value.empty()) text += " " + key + "=\"" + value + "\"";
    text += "/>\n";
    if (i + 1 == roms.size() || roms[i + 1].game != rom.game) text += "\t</game>\n";
  }
  return text + "</datafile>\n";
}

// The catalogue in clrmamepro's text form, its CRCs in capitals as that form's
// writers give them.
std::string as_text(const std::vector<DatRom> &roms) {
  std::string text = "clrmamepro (\n\tname \"Test set\"\n)\n";
  for (std::size_t i = 0; i < roms.size(); ++i) {
    const DatRom &rom = roms[i];
    if (i == 0 || roms[i - 1].game != rom.game)
      text += "\ngame (\n\tname \"" + rom.game + "\"\n\tdescription \"" + rom.game + "\"\n";
    std::string crc = rom.crc;
    for (char &c : crc) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    text += "\trom ( name \"" + rom.rom + "\"";
    for (const auto &[key, value] : std::vector<std::pair<std::string, std::string>>{
             {"size", rom.size}, {"crc", crc}, {"md5", rom.md5}, {"sha1", rom.sha1}})
      if (!value.empty()) text += " " + key + " " + value;
    text += " )\n";
    if (i + 1 == roms.size() || roms[i + 1].game != rom.game) text += ")\n";
  }
  return text;
}

// A set checked against its catalogue, each case of it once, in both forms:
// an image the catalogue holds (named as it is, then otherwise), one it
// holds past its header (whole, then cut short: its copy padded is not the
// catalogue's), one it holds header and all, one known by its CRC and size
// alone (a CRC with another size is no match), one two games share, one it
// does not hold, and its games that no image is.
TEST(ScanCatalogue, EachCaseInBothForms) {
  const std::string folder = scratch_directory("catalogue-set");
  const std::string set = folder + SEP + "set";
  fs::create_directories(fs::u8path(set));
  const Bytes whole = two_side_game().bytes();
  const std::vector<Shape> images = {
      {"Crc Only.fds", published_shape("appended.fds")},
      {"Cut (Japan).fds", published_shape("headered.fds")},
      {"Headered (Japan).fds", headered(published_shape("hides.fds"))},
      {"Headered File (Japan).fds", headered(published_shape("space-filled.fds"))},
      {"Shared (Japan).fds", published_shape("licence.fds")},
      {"Whole (Japan).fds", whole},
      {"stranger.fds", published_shape("ff-filled.fds")},
      {"wrong-name.fds", published_shape("damaged.fds")},
  };
  for (const Shape &image : images) write_file(set + SEP + image.name, image.bytes);
  // The hashes as --hashes gives them (checked against coreutils above).
  const RunResult hashed = run_scan({"--hashes", set});
  std::map<std::string, ImageHashes> hashes = hashes_in(hashed.out, hashed.line_end);
  ASSERT_EQ(hashes.size(), images.size()) << hashed.out;
  const auto of = [&](const std::string &name) { return hashes.at(set + SEP + name); };
  const Hashes cut = of("Cut (Japan).fds").disk;
  const Hashes headered_whole = of("Headered (Japan).fds").disk;
  const Hashes file = of("Headered File (Japan).fds").file;
  const Hashes crc_only = of("Crc Only.fds").disk;
  const Hashes shared = of("Shared (Japan).fds").disk;
  const Hashes plain = of("Whole (Japan).fds").disk;
  const Hashes damaged = of("wrong-name.fds").disk;
  const std::vector<DatRom> roms = {
      {"Crc Only", "Crc Only.fds", crc_only.size, crc_only.crc32, "", ""},
      {"Wrong Size", "Wrong Size.fds", "131001", crc_only.crc32, "", ""},
      {"Cut (Japan)", "Cut (Japan).fds", cut.size, cut.crc32, cut.md5, cut.sha1},
      {"Damaged (Japan)", "Damaged (Japan).fds", damaged.size, damaged.crc32, damaged.md5,
       damaged.sha1},
      {"Headered (Japan)", "Headered (Japan).fds", headered_whole.size, headered_whole.crc32,
       headered_whole.md5, headered_whole.sha1},
      {"Headered File (Japan)", "Headered File (Japan).fds", file.size, "", file.md5, ""},
      {"Missing (Japan)", "Missing (Japan).fds", "131000", "00000000", "",
       "0000000000000000000000000000000000000000"},
      {"Shared (Japan)", "Shared (Japan).fds", shared.size, shared.crc32, shared.md5, shared.sha1},
      {"Shared (Europe)", "Shared (Europe).fds", shared.size, shared.crc32, shared.md5,
       shared.sha1},
      {"Whole (Japan)", "Whole (Japan).fds", plain.size, plain.crc32, plain.md5, plain.sha1},
  };
  struct Form {
    std::string name, text;
  };
  for (const Form &form : {Form{"set.xml", as_xml(roms)}, Form{"set.dat", as_text(roms)}}) {
    SCOPED_TRACE(form.name);
    const std::string dat = folder + SEP + form.name;
    write_file(dat, text_bytes(form.text));
    const RunResult scanned = run_scan_in(folder, {"-H", "-v", "--dat", form.name, "set"});
    EXPECT_EQ(scanned.status, 1);
    const std::string p = "set" + SEP;
    const std::vector<std::string> expected = {
        p + "Crc Only.fds: status 0: 41 excessive bytes",
        p + "Crc Only.fds: note: 41 bytes appended after the last side: no side is missing, list "
            "it as it is",
        p + "Crc Only.fds: game 'Crc Only', rom 'Crc Only.fds'",
        p + "Cut (Japan).fds: status 0: 12397 excessive bytes",
        p + "Cut (Japan).fds: note: the last side is cut short, 53103 bytes missing, none of them "
            "a file's: --fixed makes a copy padded with zeros to whole sides",
        p + "Cut (Japan).fds: note: the catalogue has this disk without its 16-byte header, its "
            "last side cut short: a copy by --fixed is padded to whole sides, not the catalogue's "
            "file",
        p + "Cut (Japan).fds: game 'Cut (Japan)', rom 'Cut (Japan).fds'",
        p + "Headered (Japan).fds: note: the catalogue has this disk without its 16-byte header: "
            "--fixed makes the catalogue's file",
        p + "Headered (Japan).fds: game 'Headered (Japan)', rom 'Headered (Japan).fds'",
        p + "Headered File (Japan).fds: status 6: Invalid file header $20",
        p + "Headered File (Japan).fds: game 'Headered File (Japan)', rom 'Headered File "
            "(Japan).fds'",
        p + "Shared (Japan).fds: status 6: Invalid file header $00",
        p + "Shared (Japan).fds: note: the side announces more files than it holds and is blank "
            "after them: the licence-screen trick, not damage",
        p + "Shared (Japan).fds: game 'Shared (Japan)', rom 'Shared (Japan).fds'",
        p + "Shared (Japan).fds: game 'Shared (Europe)', rom 'Shared (Europe).fds'",
        p + "Whole (Japan).fds: OK",
        p + "Whole (Japan).fds: game 'Whole (Japan)', rom 'Whole (Japan).fds'",
        p + "stranger.fds: status 6: Invalid file header $FF",
        p + "stranger.fds: note: the side announces more files than it holds and is blank after "
            "them: the licence-screen trick, not damage",
        p + "stranger.fds: note: not in the catalogue: none of its games has this disk",
        p + "wrong-name.fds: status 4: Invalid disk header",
        p + "wrong-name.fds: note: the catalogue names it 'Damaged (Japan).fds'",
        p + "wrong-name.fds: game 'Damaged (Japan)', rom 'Damaged (Japan).fds'",
        form.name + ": missing game 'Wrong Size'",
        form.name + ": missing game 'Missing (Japan)'",
    };
    EXPECT_EQ(lines_of(scanned.out, scanned.line_end), expected);
    EXPECT_EQ(scanned.err,
              "tolvane-scan: 7 of 8 images need attention: 2 with a header, 2 with the "
              "licence-screen trick, 1 cut short, 1 with bytes appended, 2 damaged, 1 not in the "
              "catalogue, 1 named otherwise in the catalogue; 2 of the catalogue's 10 games are "
              "missing" +
                  scanned.line_end);
    // Without -v: the images that need attention alone, and the same count.
    const RunResult quiet = run_scan_in(folder, {"-H", "--dat", form.name, "set"});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out.find("game '"), std::string::npos) << quiet.out;
    EXPECT_EQ(quiet.out.find(": OK"), std::string::npos) << quiet.out;
    EXPECT_EQ(quiet.err, scanned.err);
  }
  // --fixed makes the catalogue's very file of a disk it holds past its
  // header; the copy of one cut short, padded, is not the catalogue's.
  const std::string fixed = folder + SEP + "fixed";
  const RunResult copied = run_scan_in(folder, {"-H", "--dat", "set.xml", "--fixed=fixed", "set"});
  EXPECT_EQ(copied.status, 1) << copied.err;
  const RunResult copies = run_scan({"--hashes", fixed});
  const std::map<std::string, ImageHashes> copy_hashes = hashes_in(copies.out, copies.line_end);
  ASSERT_EQ(copy_hashes.count(fixed + SEP + "Headered (Japan).fds"), 1U) << copies.out;
  EXPECT_EQ(copy_hashes.at(fixed + SEP + "Headered (Japan).fds").disk.sha1, headered_whole.sha1);
  ASSERT_EQ(copy_hashes.count(fixed + SEP + "Cut (Japan).fds"), 1U) << copies.out;
  EXPECT_NE(copy_hashes.at(fixed + SEP + "Cut (Japan).fds").disk.sha1, cut.sha1);
}

// Several catalogues are one: an image in either is named, and the games
// of both are counted.
TEST(ScanCatalogue, SeveralCataloguesAreOne) {
  const std::string folder = scratch_directory("catalogue-two");
  const Bytes whole = two_side_game().bytes();
  write_file(folder + SEP + "Game.fds", whole);
  const RunResult hashed = run_scan({"--hashes", folder + SEP + "Game.fds"});
  const Hashes disk = hashes_in(hashed.out, hashed.line_end).at(folder + SEP + "Game.fds").disk;
  write_file(folder + SEP + "one.dat",
             text_bytes(as_text({{"Other", "Other.fds", "131000", "deadbeef", "", ""}})));
  write_file(folder + SEP + "two.xml",
             text_bytes(as_xml({{"Game", "Game.fds", disk.size, "", "", disk.sha1}})));
  const RunResult scanned =
      run_scan_in(folder, {"--dat", "one.dat", "--dat=two.xml", "-v", "Game.fds"});
  EXPECT_EQ(scanned.status, 1);
  EXPECT_EQ(lines_of(scanned.out, scanned.line_end),
            (std::vector<std::string>{"Game.fds: OK", "Game.fds: game 'Game', rom 'Game.fds'",
                                      "one.dat: missing game 'Other'"}));
  EXPECT_EQ(scanned.err,
            "tolvane-scan: 1 of the catalogues' 2 games are missing" + scanned.line_end);
  // Every game there: the scan is sound.
  const RunResult whole_set = run_scan_in(folder, {"--dat", "two.xml", "Game.fds"});
  EXPECT_EQ(whole_set.status, 0) << whole_set.err;
  EXPECT_EQ(whole_set.out, "");
  EXPECT_EQ(whole_set.err, "");
}

// A catalogue that cannot be read as one, whatever it holds: the scan's
// trouble, said with the line where it went wrong, and no image checked;
// never a crash, never memory or time beyond a few tags'. Entities are
// refused before any is expanded, so neither a bomb of nested ones nor one
// that names a file is ever read.
TEST(ScanCatalogue, HostileCataloguesAreTroubleAndNothingMore) {
  const std::string folder = scratch_directory("catalogue-hostile");
  write_file(folder + SEP + "Game.fds", two_side_game().bytes());
  // Forty levels, each naming the one below ten times.
  std::string bomb;
  bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n<!ENTITY a0 \"lol\">\n";
  for (int level = 1; level < 40; ++level) {
    std::string value;
    for (int i = 0; i < 10; ++i) value += "&a" + std::to_string(level - 1) + ";";
    bomb += "<!ENTITY a" + std::to_string(level) + " \"" + value + "\">\n";
  }
  bomb += "]>\n<datafile><game name=\"&a39;\"/></datafile>\n";
  const std::string external =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n<!ENTITY secret SYSTEM "
      "\"file:///etc/passwd\">\n]>\n<datafile><game name=\"&secret;\"/></datafile>\n";
  const std::string long_attribute = "<datafile>\n<game name=\"" +
                                     std::string(std::size_t{100} * 1024 * 1024, 'a') +
                                     "\"/></datafile>\n";
  struct Case {
    std::string name;
    std::string text;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"bomb.xml", bomb, "line 3: it declares an entity, which no catalogue needs: it is not read"},
      {"external.xml", external,
       "line 3: it declares an entity, which no catalogue needs: it is not read"},
      {"long.xml", long_attribute, "line 2: a tag of more than 16 MiB, more than any catalogue's"},
      {"malformed.xml", "<datafile>\n<game name=\"a\">\n</datafile>\n", "line 3: mismatched tag"},
      {"unclosed.xml", "<datafile>\n<game name=\"a\">\n", "it ends within an element"},
      {"no-game.xml", "<datafile><header/></datafile>", "it holds no game"},
      {"cut.dat", "game (\n\tname \"Game\"\n\trom ( name \"Game.fds\" size 131000",
       "it ends within a block"},
      {"quote.dat", "game (\n\tname \"Game\n", "line 2: a quoted text that no quote ends"},
      {"closes.dat", "game ( name x )\n)\n", "line 2: no block where one was due"},
      {"no-value.dat", "game ( name )\n", "line 1: a word with no value after it"},
      {"deep.dat", "game " + std::string(20, '(') + "\n", "line 1: a block with no word before it"},
      {"nested.dat",
       "x ( " +
           [] {
             std::string text;
             for (int i = 0; i < 20; ++i) text += "a ( ";
             return text;
           }(),
       "line 1: blocks within blocks more than 16 deep"},
      {"long.dat", "game ( name \"" + std::string(std::size_t{65} * 1024, 'a') + "\" )\n",
       "line 1: a quoted text over 64 KiB"},
      {"empty.dat", "", "it holds no game"},
      {"words.dat", "clrmamepro ( name \"Test\" )\n", "it holds no game"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    write_file(folder + SEP + c.name, text_bytes(c.text));
    RunOptions options;
    options.time_limit_seconds = 60;
    const RunResult scanned = run_scan_in(folder, {"--dat", c.name, "Game.fds"}, options);
    EXPECT_EQ(scanned.status, 2);
    EXPECT_EQ(scanned.out, "");
    EXPECT_EQ(scanned.err, "tolvane-scan: cannot read catalogue '" + c.name + "': " + c.reason +
                               scanned.line_end);
  }
  // One that is no file, and one that is not there; and an empty name.
  const RunResult folder_named =
      run_scan_in(folder, {"--dat", ".", "--dat", "gone.dat", "Game.fds"});
  EXPECT_EQ(folder_named.status, 2);
  EXPECT_EQ(folder_named.out, "");
  EXPECT_EQ(lines_of(folder_named.err, folder_named.line_end),
            (std::vector<std::string>{
                "tolvane-scan: cannot read catalogue '.': it is a folder",
                "tolvane-scan: cannot read catalogue 'gone.dat': No such file or directory"}));
  const RunResult empty_name = run_scan_in(folder, {"--dat=", "Game.fds"});
  EXPECT_EQ(empty_name.status, 2);
  EXPECT_EQ(empty_name.err, "tolvane-scan: --dat needs a catalogue's file, not an empty name" +
                                empty_name.line_end +
                                "Try 'tolvane-scan --help' for more information." +
                                empty_name.line_end);
}

}  // namespace
}  // namespace tolvane::testing
