// What a terminal is shown of text from outside: controls and stray bytes as '?'.
#include <gtest/gtest.h>

#include <string>

#include "common/diagnostic.h"

namespace tolvane::testing {
namespace {

std::string terminal_safe(std::string text) {
  text.resize(make_terminal_safe(text.data(), text.size()));
  return text;
}

TEST(TerminalText, ControlsAndStrayBytesBecomeOneQuestionMarkEach) {
  struct Case {
    const char *label;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"printable ASCII", " /a~", " /a~"},
      {"C0 controls and DEL", std::string("\0\t\n\x1b\x1f\x7f", 6), "??????"},
      {"C1 controls as UTF-8",
       "\xc2\x80"
       "a\xc2\x9f",
       "?a?"},
      {"first character past C1", "\xc2\xa0", "\xc2\xa0"},
      {"Japanese, Cyrillic, emoji", "ディスク плёнка 🎮", "ディスク плёнка 🎮"},
      {"stray continuation bytes", "\x80\xbf", "??"},
      {"bytes never in UTF-8", "\xc0\xc1\xf5\xff", "????"},
      {"overlong forms", "\xc0\xaf\xe0\x80\xaf\xf0\x80\x80\xaf", "?????????"},
      {"surrogate", "\xed\xa0\x80", "???"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "????"},
      {"lead bytes past F4, alone", "\xf5\xf6\xf7\xf8\xfb\xfc\xfd\xfe\xff", "?????????"},
      {"lead bytes past F4, as long forms",
       "\xf5\x80\x80\x80\xf7\xbf\xbf\xbf\xf8\x88\x80\x80\x80\xfc\x84\x80\x80\x80\x80",
       "???????????????????"},
      {"sequences cut short",
       "\xe3\x83"
       "a\xf0\x9f\x8e",
       "??a???"},
      {"last code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(terminal_safe(c.text), c.shown);
  }
}

}  // namespace
}  // namespace tolvane::testing
