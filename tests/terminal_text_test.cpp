// What a terminal is shown of text from outside, and which outputs are terminals.
#include <gtest/gtest.h>

#include <string>

#include "common/diagnostic.h"
#include "platform/platform.h"

namespace tolvane::testing {
namespace {

std::string terminal_safe(std::string text) {
  // The call rewrites the string's own buffer and returns the length to keep, since a character of
  // several bytes can shrink to one mark.
  text.resize(make_terminal_safe(text.data(), text.size()));
  return text;
}

TEST(TerminalText, ControlsAndStrayBytesBecomeOneQuestionMarkEach) {
  struct Case {
    const char *label;
    std::string text;
    std::string shown;
  };
  // A well-formed control gives one mark for the whole character (C2 80 gives "?"), a malformed
  // sequence one for each byte: the surrogate ED A0 80 gives three, and the long forms of 4, 4, 5
  // and 6 bytes give 19. The length 6 keeps the leading NUL from ending the string, and the
  // literals are split before "a" because a hexadecimal escape would take it as another digit.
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
    // Names the case in a failure, as the loop shares one expectation among them.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(terminal_safe(c.text), c.shown);
  }
}

TEST(TerminalText, MsysAndCygwinTerminalPipesAreToldByName) {
  // The pipe names Windows reports: only a terminal's output pipe counts.
  struct Case {
    const char *label;
    const char *name;
    bool terminal;
  };
  // The accepted names vary what may vary: the prefix, the case and count of the hexadecimal
  // digits (16 or 8), and a pty number of one digit or two. The refused ones mostly spoil a single
  // part of such a name, so a looser match on the prefix or on "-to-master" alone would fail here.
  const Case cases[] = {
      {"MSYS2, as Git Bash's mintty", "\\msys-1888ae32e00d56aa-pty0-to-master", true},
      {"Cygwin, a later pty", "\\cygwin-e022582115c10879-pty12-to-master", true},
      {"upper-case hexadecimal", "\\msys-1888AE32-pty3-to-master", true},
      {"the terminal's input pipe", "\\msys-1888ae32e00d56aa-pty0-from-master", false},
      {"not hexadecimal", "\\msys-xyz-pty0-to-master", false},
      {"another program's pipe", "\\other-pty0-to-master", false},
      {"no pty number", "\\msys-1888ae32e00d56aa-pty-to-master", false},
      {"more after the name", "\\msys-1888ae32e00d56aa-pty0-to-master-2", false},
      {"no backslash", "msys-1888ae32e00d56aa-pty0-to-master", false},
      {"an anonymous pipe", "\\Win32Pipes.000012a4.00000002", false},
      {"no name", "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // No pipe is opened: the name alone decides.
    EXPECT_EQ(is_pty_pipe_name(c.name), c.terminal);
  }
}

}  // namespace
}  // namespace tolvane::testing
