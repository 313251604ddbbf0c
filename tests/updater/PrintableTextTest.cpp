#include "updater/PrintableText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* text;  // UTF-8 as a peer sent it
  const char* shown;
  bool hasControl;
  bool hidesDirection;
};

TEST(PrintableTextTest, ControlsAndCharactersThatHideDirectionAreEscaped) {
  const Case cases[] = {
      {"plain.map", "plain.map", false, false},
      {"a\nb", "a\\x0Ab", true, false},
      {"a\xC2\x85"
       "b",
       "a\\u0085b", true, false},
      {"a\xFF"
       "b",
       "a\\xFFb", true, false},
      // Right-to-left override: "evil<RLO>pam.exe" shows as "evilexe.map".
      {"evil\xE2\x80\xAEpam.exe", "evil\\u202Epam.exe", false, true},
      {"\xE2\x80\xAA", "\\u202A", false, true},
      {"\xE2\x81\xA6x\xE2\x81\xA9", "\\u2066x\\u2069", false, true},
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9",
       "a\\u2028b\\u2029", false, true},
      {"\xE2\x80\x8B\xE2\x80\x8F", "\\u200B\\u200F", false, true},
      {"\xEF\xBB\xBFmap", "\\uFEFFmap", false, true},
      // The neighbours of each range are kept as they are.
      {"\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xEF\xBB\xBE",
       "\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xEF\xBB\xBE",
       false, false},
      // A cut sequence is no character: its bytes are escaped one by one.
      {"\xE2\x80", "\\xE2\\x80", true, false},
      {"F\xC3\xB6rd \xE6\x97\xA5.map", "F\xC3\xB6rd \xE6\x97\xA5.map", false, false},
  };
  for (const Case& testCase : cases) {
    EXPECT_EQ(PrintableText::escape(testCase.text), testCase.shown) << testCase.shown;
    EXPECT_EQ(PrintableText::hasControl(testCase.text), testCase.hasControl) << testCase.shown;
    EXPECT_EQ(PrintableText::hasHiddenDirection(testCase.text), testCase.hidesDirection)
        << testCase.shown;
  }
}

}  // namespace
