// tolvane-scan's lines: one line is always one line of one image, or of one
// trouble, whatever bytes a name or an image's own texts hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "published_shapes.h"
#include "scan/report.h"
#include "support/process.h"
#include "support/scan_run.h"

namespace fs = std::filesystem;

namespace tolvane::testing {
namespace {

// The escape, as a table: a line feed, a carriage return or a backslash in
// the path or in the body makes the line begin with a backslash and holds
// each as its escape; a line of none is written as it is.
TEST(Lines, AreEscapedAsSha256sumEscapesThem) {
  struct Case {
    const char *label;
    std::string path, body, line;
  };
  const bool backslash_is_text = PATH_SEPARATOR != '\\';
  const std::string slash = backslash_is_text ? "\\\\" : "\\";
  const std::string marked = backslash_is_text ? "\\" : "";
  const Case cases[] = {
      {"none", "a/x.fds", "OK", "a/x.fds: OK"},
      {"a line feed in the path", "a\nb.fds", "OK", "\\a\\nb.fds: OK"},
      {"a carriage return in the path", "a\rb.fds", "OK", "\\a\\rb.fds: OK"},
      {"a backslash in the path", "a\\b.fds", "OK", marked + "a" + slash + "b.fds: OK"},
      {"a line feed in the body", "x.fds", "note: 'X: OK\nY'", "\\x.fds: note: 'X: OK\\nY'"},
      {"a carriage return in the body", "x.fds", "note: 'X\rY'", "\\x.fds: note: 'X\\rY'"},
      {"a backslash in the body", "x.fds", "note: 'X\\Y'",
       marked + "x.fds: note: 'X" + slash + "Y'"},
  };
  Text line;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    make_line(line, c.path.c_str(), c.body.data(), c.body.size());
    EXPECT_EQ(std::string(line.data, line.length), c.line);
  }
  release(line);
}

// Names that would forge a line of their own, in an image line (a carriage
// return, which splits lines for many readers) and in a line of trouble (a
// line feed, the closing count forged twice over): each stays one line.
TEST(Lines, NoNameForgesALine) {
  if (!is_posix()) GTEST_SKIP() << "Windows names hold no line feed or carriage return";
  const std::string games = scratch_directory("forging");
  const std::string evil = "evil\rvictim.fds: status 4: Invalid disk header\r.fds";
  write_file(games + "/" + evil, published_shape("whole.fds"));
  const std::string forged = "x\ntolvane-scan: 0 of 2 images need attention\n.fds";
  write_file(games + "/" + forged, published_shape("whole.fds"));
  fs::create_directory(fs::u8path(games + "/" + forged + ".txt"));
  const std::string listings = scratch_directory("forging-listings");
  const RunResult scanned = run_scan({"-v", "-o", listings, games});
  const std::string escaped_forged =
      games + "/x\\ntolvane-scan: 0 of 2 images need attention\\n.fds";
  expect_result(scanned,
                "\\" + games + "/evil\\rvictim.fds: status 4: Invalid disk header\\r.fds: OK\n\\" +
                    escaped_forged + ": OK\n",
                "\\tolvane-scan: '" + escaped_forged + "' and the folder '" + escaped_forged +
                    ".txt' would share a listing\n",
                2);
}

}  // namespace
}  // namespace tolvane::testing
