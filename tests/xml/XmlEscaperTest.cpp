// The serializer's escaping and encoding into UTF-8, one text at a time.

#include "xml/XmlEscaper.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Escapes = XmlEscaper::Escapes;

// One call to append: UTF-16 text goes in, and written holds the UTF-8 bytes expected out. The
// name only labels a failure.
struct Case {
  const char* name;
  std::u16string text;
  Escapes escapes;
  bool version11;
  std::string written;
};

std::u16string repeat(const std::u16string& piece, size_t count) {
  std::u16string text;
  for (size_t index = 0; index < count; ++index) text += piece;
  return text;
}

std::string repeat(const std::string& piece, size_t count) {
  std::string text;
  for (size_t index = 0; index < count; ++index) text += piece;
  return text;
}

TEST(XmlEscaperTest, WritesWhatTheSerializerWrites) {
  // Text escapes the carriage return, and attributes also escape line feed and tab, because an XML
  // reader would otherwise turn them into a line feed or a space. The > is escaped in text only,
  // the double quote in attributes only. Control characters become references only in version 1.1
  // and never in names. A surrogate pair such as D83D DE00 becomes the four bytes F0 9F 98 80,
  // while a lone D83D is written by itself as the three bytes ED A0 BD.
  const Case cases[] = {
      {"nothing escaped in a name", u"a&<>\"'\r\n\t", Escapes::None, false, "a&<>\"'\r\n\t"},
      {"text", u"a&<>\"'\r\n\t", Escapes::Text, false, "a&amp;&lt;&gt;\"'&#xD;\n\t"},
      {"attribute value", u"a&<>\"'\r\n\t", Escapes::Attribute, false,
       "a&amp;&lt;>&quot;'&#xD;&#xA;&#x9;"},
      {"controls in 1.0 text as they are", u"\x01\x1f\x7f", Escapes::Text, false, "\x01\x1f\x7f"},
      {"controls in 1.1 text", u"\x01\x1f\x7f\u0080\u009f", Escapes::Text, true,
       "&#x1;&#x1F;&#x7F;&#x80;&#x9F;"},
      {"controls in a 1.1 attribute", u"\x02\t\n", Escapes::Attribute, true, "&#x2;&#x9;&#xA;"},
      {"white space in 1.1 text as it is", u" \t\n", Escapes::Text, true, " \t\n"},
      {"controls in a 1.1 name as they are", u"\x01", Escapes::None, true, "\x01"},
      {"two bytes", u"\u00e9\u07ff", Escapes::Text, false, "\xc3\xa9\xdf\xbf"},
      {"three bytes", u"\u0800\u20ac\uffff", Escapes::Text, false,
       "\xe0\xa0\x80\xe2\x82\xac\xef\xbf\xbf"},
      {"a surrogate pair", u"\U0001F600", Escapes::Text, false, "\xf0\x9f\x98\x80"},
      {"the last pair", u"\U0010FFFF", Escapes::Attribute, false, "\xf4\x8f\xbf\xbf"},
      {"a lone high surrogate at the end", u"a\xd83d", Escapes::Text, false, "a\xed\xa0\xbd"},
      {"a high surrogate without its partner",
       u"\xd83d"
       u"a",
       Escapes::Text, false,
       "\xed\xa0\xbd"
       "a"},
      {"a lone low surrogate", u"\xde00", Escapes::Text, false, "\xed\xb8\x80"},
      {"empty", u"", Escapes::Attribute, true, ""},
      {"many escapes in one text", repeat(u"\"", 2000), Escapes::Attribute, false,
       repeat("&quot;", 2000)},
      {"many pairs in one text", repeat(u"x\U0001F600", 1500), Escapes::Text, false,
       repeat("x\xf0\x9f\x98\x80", 1500)},
      {"many references in one text", repeat(u"\u0086", 1600), Escapes::Text, true,
       repeat("&#x86;", 1600)},
  };
  for (const Case& testCase : cases) {
    // Starting with some content proves that append adds to the string and does not replace it.
    std::string out = "kept";
    XmlEscaper::append(out, testCase.text.data(), testCase.text.size(), testCase.escapes,
                       testCase.version11);
    EXPECT_EQ(out, "kept" + testCase.written) << testCase.name;
  }
}

TEST(XmlEscaperTest, WritesOnlyTheGivenLength) {
  const std::u16string text = u"ab<cd";
  std::string out;
  // The length counts UTF-16 units of the input, not bytes written: three units, a, b and <,
  // become six bytes, and cd is never reached.
  XmlEscaper::append(out, text.data(), 3, Escapes::Text, false);
  EXPECT_EQ(out, "ab&lt;");
}

TEST(XmlEscaperTest, RefusesWhatTheVersionCannotCarry) {
  struct WritableCase {
    const char* name;
    std::u16string text;
    bool version11;
    bool writable;
  };
  // For version 1.0 even a control character, U+FFFE and a lone surrogate are accepted. For 1.1
  // tab, line feed, carriage return and U+0085 pass, but the other controls tried here, U+FFFE,
  // U+FFFF and unpaired surrogates are refused. This is stricter than append, which would write a
  // 1.1 control in text as a reference, so the two answers must not be taken for one another.
  const WritableCase cases[] = {
      {"1.0: what the reader read", u"\x01\xfffe\xd800", false, true},
      {"1.1: line ends and white space", u"\u0085\u2028\t\n\r ", true, true},
      {"1.1: a C0 control", u"a\x01", true, false},
      {"1.1: a C1 control", u"\u0086", true, false},
      {"1.1: DEL", u"\x7f", true, false},
      {"1.1: a pair", u"a\U0001F600b", true, true},
      {"1.1: empty", u"", true, true},
      {"1.1: U+FFFE", u"a\xfffe", true, false},
      {"1.1: U+FFFF", u"\xffff", true, false},
      {"1.1: a lone high surrogate at the end", u"a\xd800", true, false},
      {"1.1: a high surrogate without its partner",
       u"\xd800"
       u"a",
       true, false},
      {"1.1: a lone low surrogate", u"\xdc00", true, false},
  };
  for (const WritableCase& testCase : cases) {
    EXPECT_EQ(
        XmlEscaper::isWritable(testCase.text.data(), testCase.text.size(), testCase.version11),
        testCase.writable)
        << testCase.name;
  }
}

}  // namespace
