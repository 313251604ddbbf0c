// What any parse may cost: every path (tree, scanner, writer) refuses the
// same shapes, and a stream never holds more than its fixed ceiling.

#include "xml/XmlParseBounds.h"

#include <gtest/gtest.h>

#include <string>

#include "support/content/TreeAndStream.h"
#include "support/files/TempDir.h"
#include "xml/XmlDocument.h"
#include "xml/XmlScanListener.h"
#include "xml/XmlStreamScanner.h"
#include "xml/XmlStreamWriter.h"

namespace {

class Silent : public XmlScanListener {
 public:
  void startElement(const char16_t*, unsigned) override {}
  void endElement(unsigned) override {}
  void characters(const char16_t*, size_t) override {}
};

std::string attributes(unsigned count) {
  std::string text;
  for (unsigned index = 0; index < count; ++index) {
    text += " a" + std::to_string(index) + "=\"v\"";
  }
  return text;
}

std::string defaults(unsigned count) {
  std::string text;
  for (unsigned index = 0; index < count; ++index) {
    text += " d" + std::to_string(index) + " CDATA \"v\"";
  }
  return text;
}

// An element's attributes cost the DOM time quadratic in their number, so an
// element may have at most MaxAttributesPerElement of them, defaults counted.
TEST(XmlParseBoundsTest, AnElementWithTooManyAttributesIsRefusedEverywhere) {
  const unsigned most = XmlParseBounds::MaxAttributesPerElement;
  struct Case {
    const char* name;
    std::string content;
    bool accepted;
  };
  const Case cases[] = {
      {"at the bound", "<m><e" + attributes(most) + "/></m>", true},
      {"one too many", "<m><e" + attributes(most + 1) + "/></m>", false},
      {"one too many on the root", "<m" + attributes(most + 1) + "/>", false},
      {"defaults make one too many",
       "<!DOCTYPE m [<!ATTLIST e" + defaults(most - 9) + ">]><m><e" + attributes(10) + "/></m>",
       false},
      {"many elements at the bound",
       "<m><e" + attributes(most) + "/><e" + attributes(most) + "/></m>", true},
  };
  XmlStreamScanner scanner;
  XmlStreamWriter writer;
  for (const Case& testCase : cases) {
    TempDir dir;
    dir.write("doc.xml", testCase.content);
    const std::string path = dir.file("doc.xml");
    XmlDocument document(path.c_str());
    EXPECT_EQ(document.parse(), testCase.accepted) << testCase.name;
    Silent listener;
    EXPECT_EQ(scanner.scan(path.c_str(), &listener), testCase.accepted) << testCase.name;
    EXPECT_EQ(TreeAndStream::writeStream(writer, path).has_value(), testCase.accepted)
        << testCase.name;
  }
}

// A stream holds one start tag, one piece of text and the DTD at a time: a
// start tag larger than its ceiling is refused, a text of any length is not.
TEST(XmlParseBoundsTest, AStreamStaysUnderItsCeiling) {
  const size_t ceiling = XmlParseBounds::StreamMemoryCeiling;
  struct Case {
    const char* name;
    std::string content;
    bool accepted;
  };
  const Case cases[] = {
      {"attribute value past the ceiling",
       "<m a=\"" + std::string(ceiling / 2 + 1000, 'v') + "\"><e/></m>", false},
      {"text past the ceiling", "<m><t>" + std::string(ceiling + ceiling / 4, 't') + "</t><e/></m>",
       true},
      {"many elements past the ceiling",
       "<m>" +
           [&] {
             std::string many;
             while (many.size() < ceiling + ceiling / 4) many += "<e a=\"1\"/>";
             return many;
           }() +
           "</m>",
       true},
  };
  XmlStreamScanner scanner;
  XmlStreamWriter writer;
  for (const Case& testCase : cases) {
    TempDir dir;
    dir.write("doc.xml", testCase.content);
    const std::string path = dir.file("doc.xml");
    Silent listener;
    EXPECT_EQ(scanner.scan(path.c_str(), &listener), testCase.accepted) << testCase.name;
    EXPECT_EQ(TreeAndStream::writeStream(writer, path).has_value(), testCase.accepted)
        << testCase.name;
  }
}

}  // namespace
