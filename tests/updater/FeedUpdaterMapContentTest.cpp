// What a downloaded body must be to become a map, and how it is written.

#include "updater/FeedUpdaterTestFixture.h"

#include <gtest/gtest.h>

namespace {

const char NotAMapLine[] = "Downloaded file is not a map (not well-formed XML)";

// Each body is served for a map that exists and for one that does not, so both the keeping of an
// old file and the absence of a new one are checked.
TEST_F(FeedUpdaterTest, ABodyThatIsNoMapLeavesTheOldMapAsItWas) {
  struct Case {
    std::string name;
    std::string body;
  };
  // The binary body is built with its length, 8, because it begins with a zero byte; taken as a C
  // string it would end there and repeat the empty case. The last body fails because a document
  // needs a root element after its declaration.
  const Case cases[] = {
      {"maintenance page", "<html><body>We are having a short maintenance</body>"},
      {"empty body", ""},
      {"plain text", "Service Unavailable"},
      {"cut short", "<map><meta><version>1</version></meta><data>half"},
      {"binary", std::string("\x00\x01\xFF\xFEPK\x03\x04", 8)},
      {"declaration only", "<?xml version=\"1.0\"?>"},
  };
  for (const Case& testCase : cases) {
    writeFile(mapPath("a.map"), stampedMap("1"));
    std::filesystem::remove(mapPath("new.map"));
    publishFeed(FeedTime, {{"a.map", "2"}, {"new.map", "2"}});
    server_.setFile("/maps/a.map", testCase.body);
    server_.setFile("/maps/new.map", testCase.body);
    auto updater = makeUpdater(60, 10, 0);
    EXPECT_EQ(nextCheck(updater.get()),
              "Checking RSS feed... \n"
              "Updating a.map from version 1 to version 2... Failed\n"
              "Error downloading a.map: " +
                  std::string(NotAMapLine) +
                  "\n"
                  "Downloading new.map... Failed\n"
                  "Error downloading new.map: " +
                  NotAMapLine + "\n")
        << testCase.name;
    EXPECT_EQ(readFile(mapPath("a.map")), stampedMap("1")) << testCase.name;
    // new.map must not appear, and no temporary file may stay behind.
    EXPECT_EQ(work_.listing("maps"), "a.map\n") << testCase.name;
  }
}

TEST_F(FeedUpdaterTest, AWellFormedMapWithoutMetaGoesInUnstamped) {
  const std::string bare = "<map><data>no meta here</data></map>";
  publishFeed(FeedTime, {{"a.map", "2"}});
  server_.setFile("/maps/a.map", bare);
  writeFile(mapPath("a.map"), stampedMap("1"));
  auto updater = makeUpdater(60, 10, 0);
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \nUpdating a.map from version 1 to version 2... Done\n");
  // Equal to the byte: with no meta there is nowhere to put the stamp, so the body is not laid out
  // again.
  EXPECT_EQ(readFile(mapPath("a.map")), bare);
  EXPECT_EQ(work_.listing("maps"), "a.map\n");
  // The installed file has no version, so the next check cannot tell that it is current and
  // downloads it again, though the feed still lists version 2.
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Version info not found in a.map, downloading again... Done\n");
}

// Has its own wording because these bodies do parse; what rules them out is their root element,
// not broken XML.
const char WebPageLine[] = "Downloaded file is not a map (a web page)";

// A server's page in place of the map is well-formed XML without meta; it
// must not replace a good map, nor appear where there was none.
TEST_F(FeedUpdaterTest, AWebPageIsNotAMap) {
  // The root element decides. The fourth page has a meta with a version and is refused all the
  // same, and the last is known by its namespace although its tag reads h:html.
  const std::pair<const char*, std::string> pages[] = {
      {"xhtml maintenance page",
       "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>"
       "Maintenance</title></head><body><p>Back soon</p></body></html>"},
      {"folder listing",
       "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" "
       "\"http://www.w3.org/TR/html4/strict.dtd\"><html><head><title>Index of "
       "/maps</title></head><body><h1>Index of /maps</h1></body></html>"},
      {"upper case", "<HTML><BODY>Not here</BODY></HTML>"},
      {"mixed case with meta", "<Html><meta><version>1</version></meta></Html>"},
      {"xhtml with a prefix",
       "<h:html xmlns:h=\"http://www.w3.org/1999/xhtml\"><h:body/></h:html>"},
  };
  for (const auto& page : pages) {
    writeFile(mapPath("a.map"), stampedMap("1"));
    std::filesystem::remove(mapPath("new.map"));
    publishFeed(FeedTime, {{"a.map", "2"}, {"new.map", "2"}});
    server_.setFile("/maps/a.map", page.second);
    server_.setFile("/maps/new.map", page.second);
    auto updater = makeUpdater(60, 10, 0);
    EXPECT_EQ(nextCheck(updater.get()),
              "Checking RSS feed... \n"
              "Updating a.map from version 1 to version 2... Failed\n"
              "Error downloading a.map: " +
                  std::string(WebPageLine) +
                  "\n"
                  "Downloading new.map... Failed\n"
                  "Error downloading new.map: " +
                  WebPageLine + "\n")
        << page.first;
    EXPECT_EQ(readFile(mapPath("a.map")), stampedMap("1")) << page.first;
    EXPECT_EQ(work_.listing("maps"), "a.map\n") << page.first;
  }
}

// Only html in no namespace or the XHTML one is a page; other roots without
// meta, whatever their name, go in as they came.
TEST_F(FeedUpdaterTest, OtherRootsWithoutMetaStillGoIn) {
  // Each map comes close to a page in one way only: the right name in another namespace, a name
  // that merely starts with html, or an html element below the root.
  const std::pair<const char*, std::string> maps[] = {
      {"html in another namespace", "<html xmlns=\"urn:maps\"><tiles/></html>"},
      {"longer name", "<htmlmap><tiles/></htmlmap>"},
      {"html inside", "<map><html/></map>"},
  };
  for (const auto& map : maps) {
    writeFile(mapPath("a.map"), stampedMap("1"));
    publishFeed(FeedTime, {{"a.map", "2"}});
    server_.setFile("/maps/a.map", map.second);
    auto updater = makeUpdater(60, 10, 0);
    EXPECT_EQ(nextCheck(updater.get()),
              "Checking RSS feed... \nUpdating a.map from version 1 to version 2... Done\n")
        << map.first;
    EXPECT_EQ(readFile(mapPath("a.map")), map.second) << map.first;
  }
}

// An XML 1.1 map keeps its declaration, so that what only 1.1 allows (a prefix
// undeclared) still parses and the stamp is read back.
TEST_F(FeedUpdaterTest, AnXml11MapKeepsItsDeclaration) {
  publishFeed(FeedTime, {{"a.map", "5"}});
  // The body says version 1 and the feed 5; the stamp must come from the feed. The prefix a is
  // undeclared on b with an empty value, which the namespace rules for XML 1.0 forbid.
  server_.setFile("/maps/a.map",
                  "<?xml version=\"1.1\"?><map xmlns:a=\"urn:a\"><a:tile><b xmlns:a=\"\"/></a:tile>"
                  "<meta><version>1</version></meta></map>");
  auto updater = makeUpdater(60, 10, 0);
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nDownloading a.map... Done\n");
  // The whole text is compared because the stamp write lays the tree out again: the declaration
  // keeps 1.1 and gains an encoding, line breaks and indents are added, and the version becomes 5.
  EXPECT_EQ(readFile(mapPath("a.map")),
            "<?xml version=\"1.1\" encoding=\"UTF-8\"?>\n"
            "<map xmlns:a=\"urn:a\">\n\n  <a:tile>\n    <b xmlns:a=\"\"/>\n  </a:tile>\n\n"
            "  <meta>\n    <version>5</version>\n  </meta>\n\n</map>");
  EXPECT_EQ(stampOf("a.map"), 5);
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
}

// A 1.1 map holding a control character as a reference cannot be written
// back as XML: the reason says so, not the disk; the old map stays.
TEST_F(FeedUpdaterTest, AMapThatCannotBeWrittenBackFailsWithItsReason) {
  writeFile(mapPath("a.map"), stampedMap("1"));
  publishFeed(FeedTime, {{"a.map", "2"}});
  // XML 1.1 accepts &#x1; as a reference, so the body parses and the failure comes only when the
  // stamped map is to be written.
  server_.setFile("/maps/a.map",
                  "<?xml version=\"1.1\"?><map><meta><version>1</version></meta>&#x1;</map>");
  auto updater = makeUpdater(60, 10, 0);
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \nUpdating a.map from version 1 to version 2... Failed\n"
            "Error downloading a.map: Downloaded map cannot be written back as XML\n");
  EXPECT_EQ(readFile(mapPath("a.map")), stampedMap("1"));
  EXPECT_EQ(work_.listing("maps"), "a.map\n");
}

}  // namespace
