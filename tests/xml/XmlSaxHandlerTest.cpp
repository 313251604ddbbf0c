// What the scanner's and the writer's reading share: the same files refused,
// nothing external read, a stop honoured, and a reader never carrying one
// file's rules into the next.

#include "xml/XmlSaxHandler.h"

#include <gtest/gtest.h>
#include <xercesc/framework/XMLElementDecl.hpp>

#include <string>

#include "support/files/TempDir.h"

namespace {

// Counts elements and gathers character data; stops at the start tag
// numbered stopAt (1 is the root) when given.
class CountingHandler : public XmlSaxHandler {
 public:
  // Starts the counters afresh, because one handler reads many files in a row. The size given to
  // read comes from loading the whole file first.
  bool readPath(const std::string& path, unsigned stopAt = 0) {
    elements_ = 0;
    text_.clear();
    stopAt_ = stopAt;
    return read(path.c_str(), readFile(path).size());
  }

  // The parser may hand over one run of text in several calls, so each piece is appended.
  void docCharacters(const XMLCh* const chars, const XMLSize_t length, const bool) override {
    text_.append(chars, length);
  }
  // With a DTD, white space between elements can arrive here instead of in docCharacters;
  // gathering both keeps the text complete.
  void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length, const bool) override {
    text_.append(chars, length);
  }
  void endElement(const xercesc::XMLElementDecl&, const unsigned int, const bool,
                  const XMLCh* const) override {
    // Undoes the enterElement of the matching start tag, so that the depth falls again between
    // siblings.
    getBounds().leaveElement();
  }
  void startElement(const xercesc::XMLElementDecl&, const unsigned int, const XMLCh* const prefix,
                    const xercesc::RefVectorOf<xercesc::XMLAttr>& attributes, const XMLSize_t count,
                    const bool isEmpty, const bool) override {
    // isEmpty is passed on because Xerces reports an empty element by its start alone, with no
    // endElement to balance it. A refused start tag is not counted and cannot trigger the stop.
    if (!getBounds().enterElement(prefix, attributes, count, isEmpty)) return;
    // The count is at least 1 by the time it is compared, so a stopAt_ of 0 never stops the
    // reading.
    if (++elements_ == stopAt_) stopReading();
  }

  bool readVersion11() const { return isVersion11(); }

  unsigned elements_ = 0;
  std::u16string text_;

 private:
  unsigned stopAt_ = 0;
};

// The root is one of the levels: nested(2) gives "<e><e></e></e>".
std::string nested(unsigned depth) {
  std::string text;
  for (unsigned index = 0; index < depth; ++index) text += "<e>";
  for (unsigned index = 0; index < depth; ++index) text += "</e>";
  return text;
}

TEST(XmlSaxHandlerTest, ReadsWhatTheTreeReads) {
  struct Case {
    const char* name;
    std::string content;
    bool read;
    unsigned elements;
    std::u16string text;
    bool version11;
  };
  const Case cases[] = {
      {"well formed", "<m><a/>t<b>u</b></m>", true, 3, u"tu", false},
      {"xml 1.1", "<?xml version=\"1.1\"?><m>&#x1;</m>", true, 1, u"\x01", true},
      {"xml 1.0 declared", "<?xml version=\"1.0\"?><m/>", true, 1, u"", false},
      {"version 1.2", "<?xml version=\"1.2\"?><m/>", false, 0, u"", false},
      {"external entity read as empty",
       "<!DOCTYPE m [<!ENTITY e SYSTEM \"/etc/hostname\">]><m>a&e;b</m>", true, 1, u"ab", false},
      {"external DTD read as empty", "<!DOCTYPE m SYSTEM \"http://127.0.0.1:1/m.dtd\"><m/>", true,
       1, u"", false},
      {"internal entity", "<!DOCTYPE m [<!ENTITY e \"x\">]><m>&e;&e;</m>", true, 1, u"xx", false},
      {"not well formed", "<m><a></m>", false, 2, u"", false},
      {"cut short", "<m><a>t", false, 2, u"t", false},
      {"empty", "", false, 0, u"", false},
      {"at the deepest nesting", nested(XmlParseBounds::MaxNestingDepth), true,
       XmlParseBounds::MaxNestingDepth, u"", false},
      {"nested too deep", nested(XmlParseBounds::MaxNestingDepth + 1), false,
       XmlParseBounds::MaxNestingDepth, u"", false},
      {"element with the prefix xmlns", "<xmlns:m xmlns:xmlns=\"u\"/>", false, 0, u"", false},
  };
  TempDir dir;
  // One reader serves all rows, so a well-formed file must still read properly after one that was
  // refused.
  CountingHandler handler;
  ASSERT_TRUE(handler.createReader());
  for (const Case& testCase : cases) {
    dir.write("doc.xml", testCase.content);
    EXPECT_EQ(handler.readPath(dir.file("doc.xml")), testCase.read) << testCase.name;
    // After a refusal the counters hold whatever arrived before it, so the other columns of such
    // rows are not compared.
    if (!testCase.read) continue;
    EXPECT_EQ(handler.elements_, testCase.elements) << testCase.name;
    EXPECT_EQ(handler.text_, testCase.text) << testCase.name;
    EXPECT_EQ(handler.readVersion11(), testCase.version11) << testCase.name;
  }
}

TEST(XmlSaxHandlerTest, AStopEndsTheReadBeforeTheEnd) {
  std::string content = "<m>";
  for (int index = 0; index < 1000; ++index) content += "<e>t</e>";
  content += "</m>";
  TempDir dir;
  dir.write("doc.xml", content);
  CountingHandler handler;
  ASSERT_TRUE(handler.createReader());
  // Stops at the first <e>, the second start tag; a read that was stopped reports false just like
  // a failed one.
  EXPECT_FALSE(handler.readPath(dir.file("doc.xml"), 2));
  // Asks only that the read ended early, not that it ended at exactly two elements; the whole file
  // has 1001, the root and 1000 children.
  EXPECT_LT(handler.elements_, 1001u);
  // The reader stopped in the middle is made anew: the same file reads whole.
  EXPECT_TRUE(handler.readPath(dir.file("doc.xml")));
  EXPECT_EQ(handler.elements_, 1001u);
}

// A reader keeps XML 1.1's character rules after a file that declared it, so
// that a C1 control of a later 1.0 file would be refused; and a failed file
// leaves nothing behind for the next.
TEST(XmlSaxHandlerTest, EveryFileIsReadByItsOwnRules) {
  struct Case {
    const char* name;
    std::string content;
    bool read;
  };
  // The order of the rows matters: each file expected to read after the first follows one that
  // could have left something behind. The bytes c2 86 are U+0086 in UTF-8, which XML 1.0 allows as
  // it stands but XML 1.1 only as a character reference, so rules carried over would refuse them.
  const Case cases[] = {
      {"1.1", "<?xml version=\"1.1\"?><m>&#x85;</m>", true},
      {"1.0 with a C1 control after 1.1", "<m>\xc2\x86</m>", true},
      {"1.1 that fails", "<?xml version=\"1.1\"?><m>", false},
      {"1.0 with a C1 control after a failed 1.1", "<m>\xc2\x86</m>", true},
      {"not well formed", "<m><a></m>", false},
      {"well formed after that", "<m><a/></m>", true},
  };
  TempDir dir;
  CountingHandler handler;
  ASSERT_TRUE(handler.createReader());
  for (const Case& testCase : cases) {
    dir.write("doc.xml", testCase.content);
    EXPECT_EQ(handler.readPath(dir.file("doc.xml")), testCase.read) << testCase.name;
  }
}

TEST(XmlSaxHandlerTest, ReadsNothingWithoutAReaderOrAFile) {
  TempDir dir;
  dir.write("doc.xml", "<m/>");
  CountingHandler handler;
  // Without createReader the read is refused, even though the file is there and well formed.
  EXPECT_FALSE(handler.readPath(dir.file("doc.xml"))) << "no reader made";
  ASSERT_TRUE(handler.createReader());
  // A missing file fails the read but leaves the reader usable, as the next line shows.
  EXPECT_FALSE(handler.readPath(dir.file("missing.xml")));
  EXPECT_TRUE(handler.readPath(dir.file("doc.xml")));
  handler.destroyReader();
  // The same file was read a moment ago, so only the missing reader can be the cause.
  EXPECT_FALSE(handler.readPath(dir.file("doc.xml"))) << "reader deleted";
}

}  // namespace
