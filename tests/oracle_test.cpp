// The fuzzer's listing check, run on its seeds and past findings in every build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/diagnostic.h"
#include "fuzz/listing_oracle.h"
#include "fuzz/seeds.h"
#include "support/in_process.h"

namespace tolvane::testing {
namespace {

// Lists the image in-process and hands the oracle what came back, with the image's size as the
// only fact about the input. The result is the oracle's complaint, so an empty string means the
// listing was accepted.
std::string check(const std::vector<std::uint8_t> &image) {
  const RunResult got = list_bytes(image);
  return check_listing(static_cast<std::int64_t>(image.size()), got.status, got.out, got.err,
                       current_program_name());
}

TEST(Oracle, AcceptsEveryListingOfTheSeedsAndFindings) {
  std::vector<Seed> inputs = fuzz_seeds();
  for (const auto &entry : std::filesystem::directory_iterator(TOLVANE_FUZZ_REGRESSIONS)) {
    if (entry.path().extension() != ".fds") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    inputs.push_back({entry.path().filename().string(),
                      std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})});
  }
  for (const Seed &seed : inputs) {
    SCOPED_TRACE(seed.name);
    EXPECT_EQ(check(seed.bytes), "");
  }
}

TEST(Oracle, RejectsListingsThatBreakTheirShape) {
  const std::vector<std::uint8_t> image = fuzz_seeds().at(1).bytes;  // two sound sides
  const RunResult sound = list_bytes(image);
  const auto size = static_cast<std::int64_t>(image.size());
  const std::string name = current_program_name();
  ASSERT_EQ(check_listing(size, sound.status, sound.out, sound.err, name), "");
  struct Case {
    const char *label;
    int status;
    std::string out;
    std::string err;
  };
  std::string lowercase = sound.out;
  lowercase[lowercase.find("$A4") + 1] = 'a';
  const Case cases[] = {
      {"undefined status", 10, sound.out, sound.err},
      {"status without its diagnostic", 4, "", ""},
      {"last side left open", 0, sound.out.substr(0, sound.out.size() - 55), ""},
      {"a side missing", 0, sound.out.substr(0, sound.out.find("DISK", 1)), ""},
      {"lowercase hex", 0, lowercase, ""},
      {"diagnostic on success", 0, sound.out, name + ": Invalid disk header\n"},
      {"closed side on an entry failure", 6, sound.out, name + ": Invalid file header $00\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_NE(check_listing(size, c.status, c.out, c.err, name), "");
  }
}

TEST(Oracle, TellsAReadErrorReportedFromOneTakenForSomethingElse) {
  if (!faulty_streams_supported()) GTEST_SKIP() << "this C library makes no stream of our own";
  const std::vector<std::uint8_t> image = fuzz_seeds().at(1).bytes;  // two sound sides
  const auto size = static_cast<std::int64_t>(image.size());
  const std::string name = current_program_name();
  const RunResult got = list_bytes(image);
  const WalkOutcome sound{got.status, got.out, got.err};
  Capture capture;
  // Failing at the first byte, inside the second side, and past the end.
  for (const std::size_t at : {std::size_t{0}, image.size() / 2 + 7, image.size()}) {
    SCOPED_TRACE(at);
    const RunResult failed = capture.list_faulty(image, at, Fault::READ_ERROR);
    EXPECT_EQ(check_failed_read(sound, {failed.status, failed.out, failed.err}, size,
                                read_error_diagnostic(), name),
              "");
  }
  const std::string first_side = sound.out.substr(0, sound.out.find("DISK", 1));
  const WalkOutcome wrong[] = {
      {0, first_side, ""},                                      // taken for the end
      {3, first_side, diagnostic("Can't read disk header\n")},  // blamed on the image
      {9, first_side.substr(0, 10), read_error_diagnostic()},   // a line cut
      {9, first_side, ""},                                      // no diagnostic
  };
  for (const WalkOutcome &failed : wrong) {
    SCOPED_TRACE(failed.out);
    EXPECT_NE(check_failed_read(sound, failed, size, read_error_diagnostic(), name), "");
  }
}

}  // namespace
}  // namespace tolvane::testing
