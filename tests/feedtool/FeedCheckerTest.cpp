/*
 * Feeds FeedChecker with hand-written and tool-built feeds and compares the list of problems it
 * returns, texts and order included. Small helpers assemble the XML: item and fine make one entry,
 * and feed wraps entries in a channel. The first test looks at the feed alone, the second also
 * compares the listed maps with files in a folder, and the last checks a feed that FeedBuilder
 * wrote. An empty list means that the feed is clean.
 */
#include "feedtool/FeedChecker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "feedtool/FeedBuilder.h"
#include "support/files/TempDir.h"

namespace {

using Problems = std::vector<std::string>;

const char Hex[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";  // "abc"

std::string item(const std::string& title, const std::string& rest) {
  return "<item><title>" + title + "</title>" + rest + "</item>";
}

// An item with nothing to report, as long as its title is good. The title goes into the link
// unchanged, so an odd title gives an odd link too; the expected problems then name the title
// alone.
std::string fine(const std::string& title) {
  return item(title, "<link>http://h/" + title + "</link><version>1</version>");
}

// The time is just "t", and feeds made with it count as clean, so the checker does not judge the
// form of the time.
std::string feed(const std::string& items) {
  return "<rss><channel><time>t</time>" + items + "</channel></rss>";
}

TEST(FeedCheckerTest, ListsEveryProblemOfABrokenFeed) {
  struct Case {
    const char* name;
    std::string content;
    // Compared as a whole, so a missing, an additional or a reordered problem fails the case.
    Problems problems;
  };
  // 9 characters of scheme and host plus 250 letters make 259, which is reported as too long.
  const std::string longLink = "http://h/" + std::string(250, 'l');
  const Case cases[] = {
      {"clean", feed(fine("a.map") + fine("b.map")), {}},
      {"clean with checks",
       feed(item("a.map", "<link>http://h/a</link><version>2</version><sha256>" + std::string(Hex) +
                              "</sha256><size>3</size>")),
       {}},
      {"not well-formed", "<rss><channel>" + fine("a.map"), {"the feed is not well-formed XML"}},
      {"html page",
       "<html><body>502</body></html>",
       {"the feed has no channel element, so no items"}},
      {"no channel",
       "<rss>" + fine("a.map") + "</rss>",
       {"the feed has no channel element, so no items"}},
      {"no items", feed(""), {}},
      {"no title",
       feed("<item><link>http://h/a</link><version>1</version></item>"),
       {"item 1: Not downloading an item without a title"}},
      {"titles passed over",
       feed(fine("../up.map") + fine("a/") +
            item(std::string(255, 't'), "<link>http://h/t</link><version>1</version>") +
            fine("C:x") + fine("a&#x85;b") + fine("autoupdate.xml")),
       {"item 1, ../up.map: title names no file in the save folder",
        "item 2, a/: title names no file in the save folder",
        "item 3, " + std::string(255, 't') + ": title too long",
        "item 4, C:x: title names no file in the save folder",
        "item 5, a\\u0085b: title holds a control character",
        "item 6, autoupdate.xml: title names a file of this program"}},
      {"duplicates",
       feed(fine("a.map") + fine("b.map") + fine("A.MAP") + fine("a.map")),
       {"item 3, A.MAP: title listed before, as item 1",
        "item 4, a.map: title listed before, as item 1"}},
      {"versions",
       feed(item("a", "<link>http://h/a</link><version>three</version>") +
            item("b", "<link>http://h/b</link><version>-1</version>") +
            item("c", "<link>http://h/c</link><version>0x1F</version>") +
            item("d", "<link>http://h/d</link><version/>")),
       {"item 1, a: version is not a number", "item 2, b: version is not a number",
        "item 4, d: version is not a number"}},
      {"links",
       feed(item("a", "<link>ftp://h/a</link><version>1</version>") +
            item("b", "<version>1</version>") +
            item("c", "<link>" + longLink + "</link><version>1</version>") +
            item("d", "<link>://h/d</link><version>1</version>") +
            item("e", "<link>maps.example.org/e</link><version>1</version>")),
       {"item 1, a: link refused: Unsupported protocol",
        "item 2, b: link refused: No hostname within the URL", "item 3, c: link too long",
        "item 4, d: link refused: Invalid URL"}},
      {"checks",
       feed(item("a", "<link>http://h/a</link><version>1</version><sha256>abc</sha256>") +
            item("b", "<link>http://h/b</link><version>1</version><size>3 bytes</size>") +
            item("c", "<link>http://h/c</link><version>1</version><sha256/><size/>")),
       {"item 1, a: sha256 is not 64 hex digits", "item 2, b: size is not a whole number of bytes",
        "item 3, c: sha256 is not 64 hex digits",
        "item 3, c: size is not a whole number of bytes"}},
  };
  TempDir dir;
  for (const Case& testCase : cases) {
    // The one feed file is overwritten for each case, so nothing carries over from the case
    // before.
    dir.write("feed.xml", testCase.content);
    // With an empty maps folder no map is looked up: "clean with checks" passes although no a.map
    // exists.
    EXPECT_EQ(FeedChecker::check(dir.file("feed.xml"), ""), testCase.problems) << testCase.name;
  }
}

TEST(FeedCheckerTest, WithTheMapsComparesEachWithItsChecks) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("maps"));
  // Only good.map holds the "abc" that the checks describe. changed.map has the same size but
  // another digest, and grown.map is a byte too long.
  dir.write("maps/good.map", "abc");
  dir.write("maps/changed.map", "abd");
  dir.write("maps/grown.map", "abcd");
  dir.write("maps/unchecked.map", "anything");
  // Four items share these checks, and unchecked.map is listed without any, so its content may be
  // anything.
  const std::string checks = "<sha256>" + std::string(Hex) + "</sha256><size>3</size>";
  dir.write("feed.xml",
            feed(item("good.map", "<link>http://h/g</link><version>1</version>" + checks) +
                 item("changed.map", "<link>http://h/c</link><version>1</version>" + checks) +
                 item("grown.map", "<link>http://h/g</link><version>1</version>" + checks) +
                 item("gone.map", "<link>http://h/g</link><version>1</version>" + checks) +
                 fine("unchecked.map")));
  EXPECT_EQ(FeedChecker::check(dir.file("feed.xml"), dir.file("maps")),
            (Problems{"item 2, changed.map: SHA-256 mismatch: expected ba7816bf8f01..., received "
                      "a52d159f262b...",
                      "item 3, grown.map: Size mismatch: expected 3 bytes, received more",
                      "item 4, gone.map: no such map in " + dir.file("maps")}));
}

// What build writes, check finds clean, maps included.
TEST(FeedCheckerTest, AFeedTheToolBuiltIsClean) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("maps"));
  // One name has a space and one a letter outside ASCII; both have to lead back to their files
  // when the maps are compared.
  dir.write("maps/a b.map", "<map><meta/></map>");
  dir.write("maps/Fj\xc3\xb6rd.map", "<map><meta><version>4</version></meta></map>");
  // The builder leaves this file out, so the folder holds a file the feed does not list. The
  // checker looks only from feed to folder and reports nothing for it.
  dir.write("maps/config.xml", "<config/>");
  FeedBuilder builder;
  ASSERT_TRUE(builder.build(dir.file("maps"), "http://h/maps", dir.file("feed.xml"),
                            "2026-12-19 06:00:00"));
  EXPECT_EQ(FeedChecker::check(dir.file("feed.xml"), dir.file("maps")), Problems{});
}

}  // namespace
