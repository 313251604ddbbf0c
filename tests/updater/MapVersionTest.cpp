/*
 * Checks reading and writing of the version stamp in a map file through FeedUpdater's
 * readMapVersion and writeMapVersion. Each case gets its own TempDir, so no file carries over to
 * the next one. Reading is compared with a plain number or one of the MapVersion results. Writing
 * is checked from several sides: the file is parsed again and flattened to one string by describe,
 * the stamp is read back, and the folder is listed.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/files/TempDir.h"
#include "updater/FeedUpdater.h"
#include "xml/XmlAttr.h"
#include "xml/XmlAttributeList.h"
#include "xml/XmlDocument.h"
#include "xml/XmlElement.h"

namespace {

// Elements, attributes and leaf texts of a tree, independent of the layout the
// writer chooses: "map[name=Dust](meta(version:9))".
std::string describe(XmlElement* element) {
  // One buffer serves the tag name, the attribute names and the leaf text in turn, so each must be
  // copied into result before the next call overwrites it.
  char text[256];
  element->getTagName(text, sizeof text);
  std::string result = text;
  XmlAttributeList* attributes = element->getAttributes();
  for (unsigned i = 0; i < attributes->getCount(); ++i) {
    char value[256];
    attributes->getAttribute(i)->getName(text, sizeof text);
    attributes->getAttribute(i)->getValue(value, sizeof value);
    result += std::string("[") + text + "=" + value + "]";
  }
  // Text is recorded only for an element without children: <version>9</version> gives "version:9".
  // Text standing beside child elements does not appear in the result, so a case that relies on
  // such text would not notice its loss.
  if (element->getChildCount() == 0) {
    element->getText(text, sizeof text);
    return result + ":" + text;
  }
  result += "(";
  for (unsigned i = 0; i < element->getChildCount(); ++i) {
    if (i > 0) result += ",";
    result += describe(element->getChild(i));
  }
  return result + ")";
}

std::string describeFile(const std::string& path) {
  XmlDocument document(path.c_str());
  // "(no tree)" equals none of the expected trees, so a file that no longer parses fails the
  // comparison instead of leading to a null root.
  if (!document.parse() || document.getRootElement() == nullptr) return "(no tree)";
  return describe(document.getRootElement());
}

TEST(MapVersionTest, ReadsTheStampOrSaysWhyNot) {
  struct Case {
    const char* input;  // file content; null for no file
    int expected;
  };
  // The stamp is the first version inside a meta directly below the root, found in any letter
  // case; a meta nested deeper does not count. A version element that is there but holds no usable
  // number reads as 0, which is a different answer from MapVersionNoStamp: "seven", "-3" and an
  // empty element all give 0.
  const Case cases[] = {
      {nullptr, FeedUpdater::MapVersionNoFile},
      {"", FeedUpdater::MapVersionNoStamp},
      {"not xml at all", FeedUpdater::MapVersionNoStamp},
      {"<map><name>Dust</name></map>", FeedUpdater::MapVersionNoStamp},
      {"<map><meta><author>Ann</author></meta></map>", FeedUpdater::MapVersionNoStamp},
      {"<map><name><meta><version>4</version></meta></name></map>", FeedUpdater::MapVersionNoStamp},
      // A half-downloaded map carries no stamp, whatever its first bytes say.
      {"<map><meta><version>7</version></meta><data>", FeedUpdater::MapVersionNoStamp},
      {"<map><meta><version>7</version></meta></map>", 7},
      {"<map><meta><version> 12 </version></meta></map>", 12},
      {"<map><meta><version>0</version></meta></map>", 0},
      {"<map><meta><version>seven</version></meta></map>", 0},
      {"<map><meta><version>-3</version></meta></map>", 0},
      {"<map><meta><version></version></meta></map>", 0},
      {"<MAP><Meta><VERSION>12</VERSION></Meta></MAP>", 12},
      {"<map><meta><version>3</version><version>4</version></meta>"
       "<meta><version>5</version></meta></map>",
       3},
  };
  for (const Case& testCase : cases) {
    TempDir dir;
    // For null the folder stays empty, so the path names no file. An empty string still creates a
    // file, which is why those two cases expect different results.
    if (testCase.input != nullptr) dir.write("map.xml", testCase.input);
    EXPECT_EQ(FeedUpdater::readMapVersion(dir.file("map.xml").c_str()), testCase.expected)
        << (testCase.input != nullptr ? testCase.input : "(no file)");
  }
}

TEST(MapVersionTest, WriteCreatesNoFile) {
  TempDir dir;
  FeedUpdater::writeMapVersion(dir.file("map.xml").c_str(), 3);
  // An empty listing rules out both a new map.xml and any helper file left behind.
  EXPECT_EQ(dir.listing(), "");
}

TEST(MapVersionTest, WriteLeavesAFileWithoutMetaAlone) {
  const std::string cases[] = {
      "<map><name>Dust</name><version>1</version></map>",
      "not xml at all",
  };
  for (const std::string& input : cases) {
    TempDir dir;
    dir.write("map.xml", input);
    FeedUpdater::writeMapVersion(dir.file("map.xml").c_str(), 3);
    // Compares the raw text, not the tree, so even a mere change of layout would fail. The first
    // input has a version directly below the root, which must be neither rewritten nor taken for a
    // stamp.
    EXPECT_EQ(dir.read("map.xml"), input) << input;
    EXPECT_EQ(FeedUpdater::readMapVersion(dir.file("map.xml").c_str()),
              FeedUpdater::MapVersionNoStamp)
        << input;
  }
}

TEST(MapVersionTest, WriteStampsAndKeepsEverythingElse) {
  struct Case {
    const char* input;
    unsigned version;
    const char* expectedTree;
  };
  // The given version is written whatever the old one was: 0 replaces 8. Where meta holds two
  // versions only the first changes, the same one the reader picks, so 3 and 4 stamped with 5
  // become 5 and 4.
  const Case cases[] = {
      {"<map name=\"Dust\"><info><author>Ann</author></info>"
       "<meta><version>5</version><size>3</size></meta><layer z=\"1\">data</layer></map>",
       9, "map[name=Dust](info(author:Ann),meta(version:9,size:3),layer[z=1]:data)"},
      // A new version element goes last inside meta.
      {"<map><meta><author>Ann</author></meta><data>x</data></map>", 4,
       "map(meta(author:Ann,version:4),data:x)"},
      {"<map><meta><version>seven</version></meta></map>", 2, "map(meta(version:2))"},
      {"<map><meta><version>8</version></meta></map>", 0, "map(meta(version:0))"},
      // The stamp found in other letter case is rewritten, not doubled.
      {"<MAP><Meta><VERSION>1</VERSION></Meta></MAP>", 6, "MAP(Meta(VERSION:6))"},
      {"<map><meta><version>3</version><version>4</version></meta></map>", 5,
       "map(meta(version:5,version:4))"},
  };
  for (const Case& testCase : cases) {
    TempDir dir;
    dir.write("map.xml", testCase.input);
    FeedUpdater::writeMapVersion(dir.file("map.xml").c_str(), testCase.version);
    EXPECT_EQ(describeFile(dir.file("map.xml")), testCase.expectedTree) << testCase.input;
    EXPECT_EQ(FeedUpdater::readMapVersion(dir.file("map.xml").c_str()),
              static_cast<int>(testCase.version))
        << testCase.input;
    // The listing holds one name per line; a temporary file left beside the map would add another.
    EXPECT_EQ(dir.listing(), "map.xml\n") << testCase.input;
  }
}

}  // namespace
