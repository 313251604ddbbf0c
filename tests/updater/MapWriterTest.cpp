// MapWriter decides what a downloaded body becomes: the stamped map (byte for
// byte what the tree path writes), the body itself, or a refusal.

#include "updater/MapWriter.h"

#include <gtest/gtest.h>

#include <string>

#include "support/content/TreeAndStream.h"
#include "support/files/TempDir.h"

namespace {

// Runs bodies of every kind through one writer and checks the outcome, the files left in the
// folder and, for a stamped map, the exact bytes.
TEST(MapWriterTest, TurnsEachBodyIntoWhatTheTreePathMakesOfIt) {
  using Outcome = MapWriter::Outcome;
  struct Case {
    const char* name;
    std::string body;
    Outcome expected;
  };
  // More output than is held back before the meta shows.
  const std::string filler =
      "<tiles>" + std::string(MapWriter::HeldBackLimit + 100, 't') + "</tiles>";
  // The comment takes 8 characters and the text after it HeldBackLimit + 100, so this run is 108
  // characters over the limit before meta ends.
  const std::string longWait = "<!--c-->" + std::string(MapWriter::HeldBackLimit + 100, 'w');
  // Being well formed is decided over the whole body: a web page that breaks off is NotXml, not
  // WebPage, and a complete stamp does not save a map that is cut short. A character that cannot
  // be written matters only when there is a meta to stamp; without one the same &#x1; still gives
  // AsItCame, since nothing has to be rewritten.
  const Case cases[] = {
      {"stamped", "<map><meta><version>1</version></meta><tiles/></map>", Outcome::Stamped},
      {"meta without version", "<map><meta><name>x</name></meta></map>", Outcome::Stamped},
      {"meta after much output", "<map>" + filler + "<meta/></map>", Outcome::Stamped},
      {"long wait for a comment's layout", "<map><meta>" + longWait + "</meta></map>",
       Outcome::Stamped},
      {"no meta", "<map><tiles/></map>", Outcome::AsItCame},
      {"no meta after much output", "<map>" + filler + "</map>", Outcome::AsItCame},
      {"no meta, not writable", "<?xml version=\"1.1\"?><map>&#x1;</map>", Outcome::AsItCame},
      {"not writable", "<?xml version=\"1.1\"?><map><meta/>&#x1;</map>", Outcome::NotWritable},
      {"web page", "<html><meta/></html>", Outcome::WebPage},
      {"web page, not well formed", "<html><body>", Outcome::NotXml},
      {"not xml", "Service Unavailable", Outcome::NotXml},
      {"cut short", "<map><meta><version>1</version></meta><tiles>", Outcome::NotXml},
  };
  // The writer is shared by all cases, so anything it kept from one body, such as a refused one,
  // would show in the next.
  MapWriter writer;
  for (const Case& testCase : cases) {
    TempDir dir;
    dir.write("body", testCase.body);
    const std::string body = dir.file("body");
    std::string stampedPath;
    EXPECT_EQ(writer.write(body.c_str(), dir.file("a.map").c_str(), 9, stampedPath),
              testCase.expected)
        << testCase.name;
    // With any other outcome the folder must hold just the body, so an output begun before the
    // decision has to be gone again.
    if (testCase.expected != Outcome::Stamped) {
      EXPECT_EQ(dir.listing(), "body\n") << testCase.name;
      continue;
    }
    // The tree path stamps the same body with the same version 9 and serves as the reference for
    // the bytes.
    const std::optional<std::string> tree = TreeAndStream::writeTree(body, 9u);
    ASSERT_TRUE(tree.has_value()) << testCase.name;
    // Compared inside EXPECT_TRUE, so a failure prints the case's name and not two bodies longer
    // than HeldBackLimit.
    EXPECT_TRUE(readFile(stampedPath) == *tree) << testCase.name;
    // The downloaded body is input only and must come through stamping unchanged.
    EXPECT_EQ(readFile(body), testCase.body) << testCase.name;
  }
}

// The stamp table of the stamp reader, written: the stream and the tree agree
// on every tricky stamp.
TEST(MapWriterTest, StampsTrickyMapsAsTheTreeDoes) {
  // Each map has a meta that can be stamped, so Stamped is expected throughout, also where no
  // version exists yet. The stamp may be split by CDATA, comments or processing instructions, come
  // from character references or entities, or sit in a namespace; one entity even supplies the
  // whole meta. In the last map the byte E9 is a letter only under the declared ISO-8859-1, as
  // alone it is not valid UTF-8.
  const char* const maps[] = {
      "<map><meta><version>7</version></meta></map>",
      "<map><meta><version><![CDATA[12]]></version></meta></map>",
      "<map><meta><version>1<![CDATA[2]]>3</version></meta></map>",
      "<map><meta><version>&#52;&#x32;</version></meta></map>",
      "<!DOCTYPE map [<!ENTITY v \"31\">]><map><meta><version>&v;</version></meta></map>",
      "<!DOCTYPE map [<!ENTITY m \"<meta><version>8</version></meta>\">]><map>&m;</map>",
      "<map><meta><version>1<!-- x -->2</version></meta></map>",
      "<map><meta><version>3<?p x?>4</version></meta></map>",
      "<map><meta><version>\n\t 15 \n</version></meta></map>",
      "<MAP><Meta><VERSION>12</VERSION></Meta></MAP>",
      ("<map><meta><version>3</version><version>4</version></meta><meta><version>5</version>"
       "</meta></map>"),
      "<map><name><meta><version>4</version></meta></name><meta/></map>",
      "<m:map xmlns:m=\"urn:m\"><m:meta><m:version>2</m:version></m:meta><meta/></m:map>",
      "<map xmlns=\"urn:m\"><meta><!-- stamp --><version>2</version></meta></map>",
      "<map xmlns=\"urn:m\"><meta><!-- no stamp yet --></meta></map>",
      "<map><meta><version><sub>9</sub>old</version></meta></map>",
      "<map><meta/></map>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><map n=\"\xe9\"><meta>\xe9</meta></map>",
  };
  MapWriter writer;
  for (const char* map : maps) {
    TempDir dir;
    dir.write("body", map);
    std::string stampedPath;
    // Asserted rather than expected, because stampedPath is of use only after Stamped.
    ASSERT_EQ(writer.write(dir.file("body").c_str(), dir.file("a.map").c_str(), 5, stampedPath),
              MapWriter::Outcome::Stamped)
        << map;
    // If the tree path yields nothing, the empty text stands in for it and the comparison fails
    // against any stamped file with content.
    EXPECT_EQ(readFile(stampedPath), TreeAndStream::writeTree(dir.file("body"), 5u).value_or(""))
        << map;
  }
}

}  // namespace
