/*
 * Runs a FeedUpdater against loopback servers in a temporary working folder and compares what it
 * prints, what it requests and which files it leaves. A test typically publishes a feed, makes an
 * updater on the fixture's clock, steps that clock just past the interval and compares the output
 * of that single check. Console output and the request log are emptied by reading them, so the
 * order of checks and reads matters. Where the exact bytes of an answer count, a scripted server
 * replaces the fixture's map server. Parts that need POSIX users, modes or limits are compiled out
 * or skipped elsewhere.
 */
#include "updater/FeedUpdater.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "support/AbandonedTempFile.h"
#include "support/Compressed.h"
#include "support/ConsoleCapture.h"
#include "support/EnvironmentVariable.h"
#include "support/HostileXml.h"
#include "support/ManualClock.h"
#include "support/MapFeedServer.h"
#include "support/OrdinaryUser.h"
#include "support/ScriptedServer.h"
#include "support/Symlinks.h"
#include "support/TempDir.h"
#include "support/WorkingDirectory.h"
#include "xml/XmlParseBounds.h"

namespace {

const char FeedPath[] = "/feed.php";
// The time sent before a feed time is known and by full checks. Unescaped it has 17 characters,
// which together with "&time=" makes the 23 that the URL length test subtracts from 511.
const char ZeroTimeOnWire[] = "00-00-00%2000:00:00";
// This value goes into the feeds and the next one is expected in requests. They have to change
// together: the space travels as %20 while the colons stay as they are.
const char FeedTime[] = "12-05-01 10:00:00";
const char FeedTimeOnWire[] = "12-05-01%2010:00:00";

// One map entry of a published feed. The title is put into the XML without escaping, so a test can
// pass character references such as "&#10;" through it and let the feed's parser turn them into
// the character.
struct Item {
  std::string title;
  const char* version;  // null: no version element
};

// The empty meta element is where the updater writes the version after the download, so the
// installed file differs from the body served here. The title in the data tells one body from
// another.
std::string mapBody(const std::string& title) {
  return "<map><meta></meta><data>" + title + "</data></map>";
}

// A map already on disk. The version is text, so that a value that is no number can be written,
// and the word "local" lets a test tell this file from a downloaded one.
std::string stampedMap(const std::string& version) {
  return "<map><meta><version>" + version + "</version></meta><data>local</data></map>";
}

// Checks run in a fresh working directory (the feed is cached there as
// autoupdate.xml) with the maps in its folder "maps", a loopback server, a
// clock of their own and the console captured.
class FeedUpdaterTest : public ::testing::Test {
 protected:
  // The members are constructed before SetUp runs, so the temporary folder already exists here and
  // the process already works in it.
  void SetUp() override { std::filesystem::create_directory(work_.file("maps")); }

  // The form for tests that need no other address or folder. The URL already has a query, so the
  // updater's time follows as "&time="; feedRequest spells the same key and has to change with
  // this one. The save folder is an absolute path.
  std::unique_ptr<FeedUpdater> makeUpdater(unsigned frequency, unsigned fullCheckFrequency,
                                           unsigned downloadsPerUpdateMax,
                                           const std::vector<const char*>& ignoreList = {}) {
    return makeUpdater(frequency, fullCheckFrequency, downloadsPerUpdateMax, ignoreList,
                       server_.url(std::string(FeedPath) + "?key=k1"), work_.file("maps"));
  }

  // Gives the updater the fixture's clock before handing it out, so no check depends on real time.
  // The clock is passed as a pointer to a member, which outlives an updater held by the test body.
  // A maximum of 0 downloads sets no limit: the tests that pass it expect as many downloads as the
  // feed calls for.
  std::unique_ptr<FeedUpdater> makeUpdater(unsigned frequency, unsigned fullCheckFrequency,
                                           unsigned downloadsPerUpdateMax,
                                           const std::vector<const char*>& ignoreList,
                                           const std::string& feedUrl,
                                           const std::string& savePath) {
    auto updater =
        std::make_unique<FeedUpdater>(frequency, fullCheckFrequency, feedUrl.c_str(),
                                      savePath.c_str(), ignoreList, downloadsPerUpdateMax);
    updater->setClock(&clock_);
    return updater;
  }

  // The console output of one checkFeed call at clock reading `now`.
  std::string checkAt(FeedUpdater* updater, int64_t now) {
    // The clock has to be set first, as checkFeed decides by its reading whether to do anything.
    // The console is read right after the call, so the returned text belongs to this call alone.
    clock_.setMilliseconds(now);
    updater->checkFeed();
    return console_.take();
  }

  // Checks one minute and a millisecond after the previous one (frequency 60).
  std::string nextCheck(FeedUpdater* updater) {
    // An interval of 60 s passes only at 60001 ms, hence the odd step. The reading grows through a
    // whole test, even across several updaters, and a test that calls checkAt with nextTime_ +
    // 60000 lands exactly on the interval, where no check is due.
    nextTime_ += 60001;
    return checkAt(updater, nextTime_);
  }

  // The time is expected as it travels, already escaped. An empty one gives a request that ends in
  // "time=", which is what follows a feed without a time.
  std::string feedRequest(const std::string& time) const {
    return std::string(FeedPath) + "?key=k1&time=" + time;
  }

  // Author and description are filler. The link repeats the title as it stands, so a title with a
  // space also gives a link with one, which the updater has to escape when it asks for the map.
  // Without a version the whole element is left out, not written empty.
  std::string itemXml(const Item& item) {
    std::string xml = "<item><title>" + item.title + "</title><author>a</author>" +
                      "<description>d</description><link>" + server_.url("/maps/" + item.title) +
                      "</link>";
    if (item.version != nullptr) xml += std::string("<version>") + item.version + "</version>";
    return xml + "</item>";
  }

  // Publishes a feed of `items`, each map served at /maps/<title>.
  void publishFeed(const char* time, const std::vector<Item>& items) {
    // A null time leaves out the time element. A body is served for each item listed, so a test
    // that wants a map to fail has to remove its file after publishing, and publishing the same
    // item again brings the file back.
    std::string xml = "<rss version=\"2.0\"><channel><title>Maps</title>";
    if (time != nullptr) xml += std::string("<time>") + time + "</time>";
    for (const Item& item : items) {
      xml += itemXml(item);
      server_.setFile("/maps/" + item.title, mapBody(item.title));
    }
    server_.setFile(FeedPath, xml + "</channel></rss>");
  }

  std::string mapPath(const std::string& title) const { return work_.file("maps/" + title); }
  // Reads the version from the file itself, so it shows what is on disk and not what an updater
  // remembers of it. A map without a version in the feed reads as 0 after its download.
  int stampOf(const std::string& title) const {
    return FeedUpdater::readMapVersion(mapPath(title).c_str());
  }

  // The order of the members matters: the working directory is built from the path of work_, and
  // as members are destroyed in reverse order it ends before the folder it names is given up.
  TempDir work_;
  WorkingDirectory workingDirectory_{work_.path()};
  MapFeedServer server_;
  ManualClock clock_;
  ConsoleCapture console_;
  // The last reading used by nextCheck; the first check of a test runs at 60001. checkAt does not
  // move it, so a call at a reading in between leaves the later steps where they were.
  int64_t nextTime_ = 0;
};

using Requests = std::vector<std::string>;

// The rows of 4294968 s reach past 32 bits: the interval is 4294968000 ms, which would wrap to
// 704. After the check at 1000000 the reading 4294967295 is still 1000705 ms short, 4295968000 is
// exactly one interval on and silent, and one millisecond more checks. With frequency 0 a second
// call at the same reading stays silent, as zero milliseconds are not more than zero.
TEST_F(FeedUpdaterTest, ChecksOnlyWhenMoreThanTheIntervalHasPassed) {
  struct Case {
    unsigned frequency;
    int64_t now;
    bool checks;
  };
  // Run in order on one updater per frequency, whose first call always
  // checks; the low 32 bits of the clock wrap between the last two readings
  // of frequency 60.
  const Case cases[] = {
      {60, 5000, true},
      {60, 65000, false},
      {60, 65001, true},
      {60, 125001, false},
      {60, 125002, true},
      {60, 4294967290, true},
      {60, 4295027290, false},
      {60, 4295027291, true},
      {0, 0, true},
      {0, 0, false},
      {0, 1, true},
      {0, 1, false},
      {0, 2, true},
      {4294968, 1000000, true},
      {4294968, 4294967295, false},
      {4294968, 4295968000, false},
      {4294968, 4295968001, true},
  };
  // The feed lists no maps, so a check that runs costs exactly one request and prints one known
  // line.
  publishFeed(FeedTime, {});
  std::unique_ptr<FeedUpdater> updater;
  unsigned frequency = 1;
  for (const Case& testCase : cases) {
    // The starting value 1 occurs in no row, and the null test covers the first one in any case. A
    // new updater forgets the previous check, which is why the first row of each frequency expects
    // one even though the clock has gone back.
    if (updater == nullptr || testCase.frequency != frequency) {
      frequency = testCase.frequency;
      updater = makeUpdater(frequency, 10, 0);
    }
    const std::string input =
        std::to_string(testCase.frequency) + "s at " + std::to_string(testCase.now) + " ms";
    EXPECT_EQ(checkAt(updater.get(), testCase.now),
              testCase.checks ? "Checking RSS feed... All maps up to date!\n" : "")
        << input;
    // Reading the log empties it, so this counts the requests of this row alone and shows that a
    // silent call did not contact the server either.
    EXPECT_EQ(server_.takeRequests().size(), testCase.checks ? 1u : 0u) << input;
  }
}

// Follows the time parameter over several checks of one updater. After a good check the feed's own
// time is sent, except when the check number is a multiple of the full check frequency, and the
// first check has no feed time to send.
TEST_F(FeedUpdaterTest, SendsTheZeroTimeOnEveryFullCheck) {
  struct Case {
    unsigned fullCheckFrequency;
    std::vector<const char*> times;  // sent by checks 1, 2, ...
  };
  // In the first row checks 3 and 6 are full, 2, 4, 5 and 7 are not. A frequency of 0 is accepted
  // and behaves like 1: each check asks with the zero time.
  const Case cases[] = {
      {3,
       {ZeroTimeOnWire, FeedTimeOnWire, ZeroTimeOnWire, FeedTimeOnWire, FeedTimeOnWire,
        ZeroTimeOnWire, FeedTimeOnWire}},
      {1, {ZeroTimeOnWire, ZeroTimeOnWire, ZeroTimeOnWire}},
      {0, {ZeroTimeOnWire, ZeroTimeOnWire, ZeroTimeOnWire}},
  };
  publishFeed(FeedTime, {});
  for (const Case& testCase : cases) {
    auto updater = makeUpdater(60, testCase.fullCheckFrequency, 0);
    Requests expected, sent;
    for (const char* time : testCase.times) {
      expected.push_back(feedRequest(time));
      nextCheck(updater.get());
      // The log is drained after each check but gathered into one list, so the comparison also
      // covers the number of requests and their order.
      for (const std::string& request : server_.takeRequests()) sent.push_back(request);
    }
    EXPECT_EQ(sent, expected) << "full check every " << testCase.fullCheckFrequency;
  }
}

// Neither feed is an error: one has a channel without a time, the other has no channel at all.
// Both count as feeds without maps, and what they leave behind is an empty time instead of the
// zero time or the last good one.
TEST_F(FeedUpdaterTest, FeedWithoutUsableTimeMakesTheNextTimeEmpty) {
  const std::string withoutTime = "<rss><channel><title>Maps</title></channel></rss>";
  const std::string cases[] = {
      withoutTime,
      "<rss><title>no channel</title></rss>",
  };
  for (const std::string& input : cases) {
    auto updater = makeUpdater(60, 10, 0);
    server_.setFile(FeedPath, input);
    EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n") << input;
    server_.setFile(FeedPath, withoutTime);
    nextCheck(updater.get());
    // The first request was sent before this feed was read and still carries the zero time; the
    // second shows what the updater took from the feed.
    EXPECT_EQ(server_.takeRequests(), (Requests{feedRequest(ZeroTimeOnWire), feedRequest("")}))
        << input;
    // The feed is cached in the working folder even though it offered nothing to download, and no
    // temporary file is left beside it.
    EXPECT_EQ(work_.listing(), "autoupdate.xml\nmaps\n") << input;
  }
}

// One feed covers the ways a local map can relate to its entry: absent, older, without a version,
// equal, newer, with a version that is no number, and listed without a version. A map is fetched
// when it is absent, has no version element or has a lower version than the feed. An entry without
// a version counts as 0, so kept.xml at 0 is up to date while fresh.xml is fetched because there
// is no file.
TEST_F(FeedUpdaterTest, DownloadsStampsAndReportsEachKindOfOutdatedMap) {
  publishFeed(FeedTime, {{"new.xml", "3"},
                         {"old.xml", "5"},
                         {"bare.xml", "4"},
                         {"same.xml", "4"},
                         {"newer.xml", "4"},
                         {"text.xml", "2"},
                         {"Big Map.xml", "1"},
                         {"kept.xml", nullptr},
                         {"fresh.xml", nullptr}});
  writeFile(mapPath("old.xml"), stampedMap("2"));
  writeFile(mapPath("bare.xml"), "<map><meta></meta></map>");
  writeFile(mapPath("same.xml"), stampedMap("4"));
  writeFile(mapPath("newer.xml"), stampedMap("6"));
  // The text "abc" is read as version 0. The element is there, so the console speaks of an update
  // from version 0 and not of version info that was not found.
  writeFile(mapPath("text.xml"), stampedMap("abc"));
  writeFile(mapPath("kept.xml"), stampedMap("0"));
  auto updater = makeUpdater(60, 10, 0);

  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Downloading new.xml... Done\n"
            "Updating old.xml from version 2 to version 5... Done\n"
            "Version info not found in bare.xml, downloading again... Done\n"
            "Updating text.xml from version 0 to version 2... Done\n"
            "Downloading Big Map.xml... Done\n"
            "Downloading fresh.xml... Done\n");
  // The maps are requested in the order of the feed, with the space in a name escaped. Equal,
  // newer and kept maps do not appear, as their versions are compared before anything is
  // requested.
  EXPECT_EQ(server_.takeRequests(), (Requests{feedRequest(ZeroTimeOnWire), "/maps/new.xml",
                                              "/maps/old.xml", "/maps/bare.xml", "/maps/text.xml",
                                              "/maps/Big%20Map.xml", "/maps/fresh.xml"}));
  // These are read from disk after the check. A newer local map stays at 6 although the feed
  // offers 4, so a check does not take a map back to a lower version.
  const std::pair<const char*, int> stamps[] = {
      {"new.xml", 3},  {"old.xml", 5},  {"bare.xml", 4},  {"same.xml", 4},   {"newer.xml", 6},
      {"text.xml", 2}, {"kept.xml", 0}, {"fresh.xml", 0}, {"Big Map.xml", 1}};
  for (const auto& stamp : stamps) EXPECT_EQ(stampOf(stamp.first), stamp.second) << stamp.first;
  // Compared as bytes: an up-to-date map is not written again, not even to lay it out anew or to
  // repeat its stamp.
  EXPECT_EQ(readFile(mapPath("same.xml")), stampedMap("4"));

  // The stamps written by the first check make the maps up to date, including those that had no
  // usable version before, so the second check asks for the feed alone and now sends its time.
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
  EXPECT_EQ(server_.takeRequests(), Requests{feedRequest(FeedTimeOnWire)});
}

TEST_F(FeedUpdaterTest, DefersMapsOverTheLimitAndWalksTheCachedFeedAgain) {
  publishFeed(FeedTime,
              {{"a.xml", "1"}, {"b.xml", "1"}, {"c.xml", "1"}, {"d.xml", "1"}, {"e.xml", "1"}});
  // With at most two downloads per check the five maps take three checks, 2 + 2 + 1. Until the
  // last of them is done the updater works from its cached feed and does not ask the server for a
  // new one.
  auto updater = makeUpdater(60, 10, 2);

  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Downloading a.xml... Done\n"
            "Downloading b.xml... Done\n"
            "Skipped downloading of 3 maps\n");
  EXPECT_EQ(server_.takeRequests(),
            (Requests{feedRequest(ZeroTimeOnWire), "/maps/a.xml", "/maps/b.xml"}));

  // The server's feed moves on; the deferred maps still come from the cached one.
  publishFeed("13-01-01 00:00:00", {{"f.xml", "1"}});
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Downloading c.xml... Done\n"
            "Downloading d.xml... Done\n"
            "Skipped downloading of 1 maps\n");
  // No feed request here. If the new feed had been fetched now, c.xml, d.xml and e.xml would no
  // longer be listed and would be lost to this updater.
  EXPECT_EQ(server_.takeRequests(), (Requests{"/maps/c.xml", "/maps/d.xml"}));

  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Downloading e.xml... Done\n");
  EXPECT_EQ(server_.takeRequests(), Requests{"/maps/e.xml"});

  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Downloading f.xml... Done\n");
  // With nothing held back any more the feed is fetched again. The time sent is that of the feed
  // just worked off, not of the one now published, so the server can tell what this updater has
  // seen.
  EXPECT_EQ(server_.takeRequests(), (Requests{feedRequest(FeedTimeOnWire), "/maps/f.xml"}));
  for (const char* title : {"a.xml", "b.xml", "c.xml", "d.xml", "e.xml", "f.xml"}) {
    EXPECT_EQ(stampOf(title), 1) << title;
  }
}

// Two rules meet here: the second check is due as a full one, and a check with maps held back uses
// the cached feed. The cached feed wins, and the count of checks goes on, so the next zero time is
// sent by check 4 and not by check 3.
TEST_F(FeedUpdaterTest, FullCheckOnACachedFeedSendsNothingAndIsNotRepeated) {
  publishFeed(FeedTime, {{"a.xml", "1"}, {"b.xml", "1"}});
  auto updater = makeUpdater(60, 2, 1);
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \nDownloading a.xml... Done\nSkipped downloading of 1 maps\n");
  // The second check is the full one, but it walks the cached feed.
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nDownloading b.xml... Done\n");
  nextCheck(updater.get());
  nextCheck(updater.get());
  // Four checks stand behind these five requests: the first sent two, the second only the map left
  // over, and the last two one feed request each.
  EXPECT_EQ(server_.takeRequests(),
            (Requests{feedRequest(ZeroTimeOnWire), "/maps/a.xml", "/maps/b.xml",
                      feedRequest(FeedTimeOnWire), feedRequest(ZeroTimeOnWire)}));
}

// A listed name has to match the whole title, letter case aside. "Dust.xml2" and "my arena.xml"
// merely contain a listed name and are treated as ordinary maps. The limit of 1 shows the
// counting: ignored maps neither use up a download nor count as skipped, so the one map reported
// is "my arena.xml".
TEST_F(FeedUpdaterTest, IgnoresListedMapsInAnyLetterCase) {
  publishFeed(FeedTime,
              {{"dust.XML", "1"}, {"ARENA.xml", "1"}, {"Dust.xml2", "1"}, {"my arena.xml", "1"}});
  auto updater = makeUpdater(60, 10, 1, {"Dust.xml", "arena.xml"});

  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Downloading Dust.xml2... Done\n"
            "Skipped downloading of 1 maps\n");
  EXPECT_EQ(server_.takeRequests(), (Requests{feedRequest(ZeroTimeOnWire), "/maps/Dust.xml2"}));
  EXPECT_EQ(work_.listing(), "autoupdate.xml\nmaps\n");
  // Both names are looked up as the feed spells them, since a download would have used that
  // spelling.
  EXPECT_FALSE(work_.exists("maps/dust.XML"));
  EXPECT_FALSE(work_.exists("maps/ARENA.xml"));
}

// A title becomes a path below the save folder, so it has to name a file there on each platform:
// backslashes and drive letters are refused along with slashes at the start and dot folders. Each
// refused title gets its own line, and the item costs no request. The second half shows that the
// rule does not catch harmless names with dots.
TEST_F(FeedUpdaterTest, PassesOverTitlesThatDoNotNameAFileInTheSaveFolder) {
  // One byte more than the longest title that is accepted, which the end of this test builds with
  // exactly 254.
  const std::string longName(255, 'n');
  const std::string longLink = server_.url("/maps/" + std::string(240, 'l'));
  const char* const NotAFile = "title names no file in the save folder";
  struct Case {
    std::string title;
    // Text ending in a line feed is the whole line. Otherwise it is only the reason, and the loop
    // puts "Not downloading", the title and a colon before it.
    std::string line;  // what the check says of the item
  };
  // The titles are judged by their parts, not by where they would end up: "sub/./evil.xml" and
  // "sub//evil.xml" stay inside the folder and are refused all the same. Windows drops trailing
  // dots and spaces from names, so "..." and ".. " are treated like the dot folders.
  const Case cases[] = {
      {"", "Not downloading an item without a title\n"},
      {".", NotAFile},
      {"..", NotAFile},
      {"../evil.xml", NotAFile},
      {"sub/../../evil.xml", NotAFile},
      {"sub/..", NotAFile},
      {"..\\evil.xml", NotAFile},
      {"sub\\..\\..\\evil.xml", NotAFile},
      {"/tmp/evil.xml", NotAFile},
      {"\\evil.xml", NotAFile},
      {"C:evil.xml", NotAFile},
      {"c:\\evil.xml", NotAFile},
      {"sub/", NotAFile},
      {"sub//evil.xml", NotAFile},
      {"sub/./evil.xml", NotAFile},
      {"...", NotAFile},
      {".. /evil.xml", NotAFile},
      {longName, "title too long"},
  };
  // The folder exists, so the titles that start with "sub" are refused for their form and not for
  // want of a folder.
  std::filesystem::create_directory(work_.file("maps/sub"));
  auto updater = makeUpdater(60, 10, 0);
  for (const Case& testCase : cases) {
    const std::string& title = testCase.title;
    const std::string line = testCase.line.back() == '\n'
                                 ? testCase.line
                                 : "Not downloading " + title + ": " + testCase.line + "\n";
    server_.setFile(FeedPath, "<rss><channel>" + itemXml({title, "1"}) + "</channel></rss>");
    EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \n" + line) << title;
    // Just the feed was requested: the title is judged before its link is used.
    EXPECT_EQ(server_.takeRequests().size(), 1u) << title;
  }
  // A link that would be cut short names another file: passed over as well.
  server_.setFile(FeedPath, "<rss><channel><item><title>x.xml</title><link>" + longLink +
                                "</link><version>1</version></item></channel></rss>");
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \nNot downloading x.xml: link too long\n");
  EXPECT_EQ(server_.takeRequests().size(), 1u);
  // A title that climbed out of the save folder by one step would have left its file next to these
  // two entries.
  EXPECT_EQ(work_.listing(), "autoupdate.xml\nmaps\n");
  EXPECT_FALSE(std::filesystem::exists("/tmp/evil.xml"));

  // Dots inside a name, a hidden file, a sub-folder and the longest title are
  // fine. The longest one is spread over folders: each name keeps room for the
  // suffix of a temporary file beside it.
  const std::string folders = std::string(100, 'a') + "/" + std::string(100, 'b');
  std::filesystem::create_directories(work_.file("maps/" + folders));
  // 100 + 1 + 100 + 1 + 52 = 254 characters, the longest title that passes. Its last part is
  // short, so this case is about the length of the title and not about that of a single file name.
  const std::string longestName = folders + "/" + std::string(52, 'n');
  for (const char* title : {"a..b.xml", ".hidden.xml", "sub/inner.xml", "longest"}) {
    server_.setFile(std::string("/maps/") + title, mapBody(title));
  }
  // The item with the longest title is written by hand because itemXml would repeat the title in
  // the link, and a link of that length would be refused.
  server_.setFile(FeedPath, "<rss><channel>" + itemXml({"a..b.xml", "1"}) +
                                itemXml({".hidden.xml", "1"}) + itemXml({"sub/inner.xml", "1"}) +
                                "<item><title>" + longestName + "</title><link>" +
                                server_.url("/maps/longest") +
                                "</link><version>1</version></item></channel></rss>");
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Downloading a..b.xml... Done\n"
            "Downloading .hidden.xml... Done\n"
            "Downloading sub/inner.xml... Done\n"
            "Downloading " +
                longestName + "... Done\n");
  EXPECT_EQ(stampOf("sub/inner.xml"), 1);
  EXPECT_EQ(stampOf(longestName), 1);
}

// The bound is on the joined path, not on the title alone, so the save folder is made long enough
// that quite ordinary titles reach it. The title that is one character too long comes first in the
// feed, which also shows that passing it over does not end the check.
TEST_F(FeedUpdaterTest, PassesOverAMapWhosePathWouldNotFit) {
  // save path + "/" + title: 511 characters fit, 512 do not.
  std::string savePath = work_.file("maps/" + std::string(200, 's'));
  // Brings the path to exactly 300 characters: the length so far, one slash, and 299 minus that
  // length. The path so far may not be longer than 299, as the subtraction is unsigned. The length
  // is split over two folders because common file systems take at most 255 bytes per name.
  savePath += "/" + std::string(299 - savePath.size(), 't');
  std::filesystem::create_directories(savePath);
  // 511 - 300 - 1 = 210 characters, the 1 being the slash between folder and title. The other
  // title has 211 and makes a path of 512.
  const std::string fits(511 - savePath.size() - 1, 'f');
  const std::string tooLong(fits.size() + 1, 'g');
  publishFeed(nullptr, {{tooLong, "1"}, {fits, "1"}});
  auto updater =
      makeUpdater(60, 10, 0, {}, server_.url(std::string(FeedPath) + "?key=k1"), savePath);

  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Not downloading " +
                tooLong + ": path too long\nDownloading " + fits + "... Done\n");
  // The map whose path is too long was not requested, so its path is measured before the download
  // and not found too long while writing.
  EXPECT_EQ(server_.takeRequests(), (Requests{feedRequest(ZeroTimeOnWire), "/maps/" + fits}));
}

// A failed feed download changes neither the remembered time nor the claim of a full check. With a
// full check each third time, check 3 sends the zero time and fails, so check 4 sends it again
// although its number is no multiple of 3; once it succeeds, check 5 returns to the feed time.
TEST_F(FeedUpdaterTest, FeedFailureReportsAndKeepsTheTimeToSend) {
  auto updater = makeUpdater(60, 3, 0);
  publishFeed(FeedTime, {});
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
  server_.removeFile(FeedPath);
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... Failed\nError downloading RSS feed: 404 - Not Found\n");
  // The copy from the check before is gone as well, so a later check cannot mistake it for the
  // answer to the failed request.
  EXPECT_FALSE(work_.exists("autoupdate.xml"));
  // The third check is a full one and fails too: its zero time is sent again.
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... Failed\nError downloading RSS feed: 404 - Not Found\n");
  publishFeed(FeedTime, {});
  nextCheck(updater.get());
  nextCheck(updater.get());
  EXPECT_EQ(server_.takeRequests(),
            (Requests{feedRequest(ZeroTimeOnWire), feedRequest(FeedTimeOnWire),
                      feedRequest(ZeroTimeOnWire), feedRequest(ZeroTimeOnWire),
                      feedRequest(FeedTimeOnWire)}));

  // A failed check still starts the next interval.
  server_.removeFile(FeedPath);
  nextCheck(updater.get());
  // Exactly one interval after the failed check, so still silent. A failing server is thus asked
  // no more often than a working one.
  EXPECT_EQ(checkAt(updater.get(), nextTime_ + 60000), "");
}

// `body` as a chunked answer to an HTTP/1.0 request, in chunks of 7 bytes.
std::string chunkedAnswer(const std::string& body) {
  // One digit is enough for a size, as a chunk has at most 7 bytes.
  static const char hex[] = "0123456789abcdef";
  std::string answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // A body of 16 bytes becomes chunks of 7, 7 and 2 bytes, each with its size before it. The short
  // length puts many size lines into even a small feed, so framing left in the text would break
  // the XML.
  for (size_t offset = 0; offset < body.size(); offset += 7) {
    const std::string chunk = body.substr(offset, 7);
    answer += std::string(1, hex[chunk.size()]) + "\r\n" + chunk + "\r\n";
  }
  // A chunk of size 0 and an empty line end the body. Nothing else announces its length, as the
  // header has no Content-Length.
  return answer + "0\r\n\r\n";
}

// A server may answer in chunks even though the request says HTTP/1.0. The feed and the map both
// come this way and have to reach the disk without the size lines.
TEST_F(FeedUpdaterTest, AChunkedFeedAndMapAreReadWithoutTheirFraming) {
  ScriptedServer chunking;
  const std::string feed = "<rss version=\"2.0\"><channel><time>" + std::string(FeedTime) +
                           "</time><item><title>new.xml</title><link>" +
                           chunking.url("/maps/new.xml") +
                           "</link><version>3</version></item></channel></rss>";
  chunking.readRequest().answer([&feed](const std::string& request) {
    // The 14 characters compared are the length of "GET /feed.php?". Any other request gets the
    // map body.
    return chunkedAnswer(request.compare(0, 14, "GET /feed.php?") == 0 ? feed : mapBody("new.xml"));
  });
  // Two connections, one for the feed and one for the single map it lists.
  chunking.start(2);
  auto updater = makeUpdater(60, 10, 0, {}, chunking.url("/feed.php?key=k1"), work_.file("maps"));
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nDownloading new.xml... Done\n");
  chunking.finish();
  // The cached feed is the body byte for byte. The map cannot be compared like this, since writing
  // the stamp lays it out again, so its version and its data are looked for instead.
  EXPECT_EQ(readFile(work_.file("autoupdate.xml")), feed);
  EXPECT_EQ(stampOf("new.xml"), 3);
  EXPECT_NE(readFile(mapPath("new.xml")).find("<data>new.xml</data>"), std::string::npos);
}

// A redirect counts as a failed download, for a map as well as for the feed. The extra line gives
// the operator the new address; it is printed with the blanks around it removed and control bytes
// escaped, so that the server's text cannot steer the terminal.
TEST_F(FeedUpdaterTest, ARedirectIsNotFollowedButItsTargetIsTold) {
  ScriptedServer moving;
  const std::string feed = "<rss version=\"2.0\"><channel><time>" + std::string(FeedTime) +
                           "</time><item><title>new.xml</title><link>" +
                           moving.url("/maps/new.xml") +
                           "</link><version>3</version></item></channel></rss>";
  // The return type is spelled out because one return gives a std::string and the other a literal,
  // from which no common type would be deduced.
  moving.readRequest().answer([&feed](const std::string& request) -> std::string {
    if (request.compare(0, 14, "GET /feed.php?") == 0) {
      return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(feed.size()) + "\r\n\r\n" +
             feed;
    }
    // A Location with a control byte, shown escaped.
    return "HTTP/1.1 302 Found\r\nLocation:  https://cdn.example.org/maps/new.xml\x1b[2J \r\n\r\n";
  });
  moving.start(2);
  auto updater = makeUpdater(60, 10, 0, {}, moving.url("/feed.php?key=k1"), work_.file("maps"));
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \nDownloading new.xml... Failed\n"
            "Error downloading new.xml: 302 - Found\n"
            "The server points to https://cdn.example.org/maps/new.xml\\x1B[2J (a redirect is not "
            "followed)\n");
  moving.finish();
  // The map is left absent: neither the redirect's answer nor its target was stored.
  EXPECT_FALSE(work_.exists("maps/new.xml"));

  // The same for the feed itself. The target is shown with its trailing question mark, just as the
  // server sent it.
  ScriptedServer moved;
  moved.readRequest().send(
      "HTTP/1.0 301 Moved Permanently\r\nLocation: http://maps.example.org/feed.xml?\r\n\r\n");
  moved.start();
  auto second = makeUpdater(60, 10, 0, {}, moved.url("/feed.php?key=k1"), work_.file("maps"));
  EXPECT_EQ(nextCheck(second.get()),
            "Checking RSS feed... Failed\nError downloading RSS feed: 301 - Moved Permanently\n"
            "The server points to http://maps.example.org/feed.xml? (a redirect is not "
            "followed)\n");
  // Without a Location, and for other codes, nothing more is said.
  moved.finish();
  // The second updater still asks the port of this server, so it gets a new script instead of
  // being replaced by another server.
  moved.clear().readRequest().send("HTTP/1.0 303 See Other\r\n\r\n");
  moved.start();
  EXPECT_EQ(nextCheck(second.get()),
            "Checking RSS feed... Failed\nError downloading RSS feed: 303 - See Other\n");
}

// The request line and the lines of `field` in a request, for comparing.
std::string linesOf(const std::string& request, const std::string& field) {
  // Gives for example "GET /a HTTP/1.0 | Host: b", or the bare request line when the field is
  // absent. Joining the results for several fields therefore repeats the request line once per
  // field, which the expected texts below do too.
  std::string lines = request.substr(0, request.find("\r\n"));
  size_t at = 0;
  // Searching for the line break in front of the name finds a field only at the start of a line,
  // not inside the value of another one. The name is compared in its exact letter case.
  while ((at = request.find("\r\n" + field + ":", at)) != std::string::npos) {
    // Steps over the line break, so the copy starts at the field name and the next search begins
    // behind this match instead of finding it again.
    at += 2;
    lines += " | " + request.substr(at, request.find("\r\n", at) - at);
  }
  return lines;
}

// Answers each feed request from a script of answers, one per check, and
// serves the maps it lists; records every request.
class ConditionalFeedServer {
 public:
  // The server starts here, before there are answers, because the feeds need its port for their
  // links. That works as long as the test fills in the answers before its first check. The
  // callback keeps a pointer to this object, which therefore has to stay where it is. The number
  // of connections covers maps as well as feeds.
  explicit ConditionalFeedServer(int connections) {
    server_.readRequest().answer([this](const std::string& request) { return answer(request); });
    server_.start(connections);
  }
  std::string url(const std::string& path) const { return server_.url(path); }
  void finish() { server_.finish(); }

  // Taken one per feed request whatever the request says, so the test decides when a condition is
  // honoured. Maps are looked up by path instead and may be asked for repeatedly.
  std::vector<std::string> feedAnswers;     // taken in order
  std::map<std::string, std::string> maps;  // path -> whole answer
  std::vector<std::string> requests;

 private:
  std::string answer(const std::string& request) {
    // Held for the whole call, as the request list and the position in the script change together
    // and the calls come from the server's side, not from the test body.
    std::lock_guard<std::mutex> lock(mutex_);
    requests.push_back(request);
    if (request.compare(0, 14, "GET /feed.php?") == 0) {
      // A request beyond the script gets a recognisable failure instead of a read past the end.
      // One test uses it on purpose as its last answer.
      if (next_ >= feedAnswers.size()) return "HTTP/1.0 500 Out of script\r\n\r\n";
      return feedAnswers[next_++];
    }
    // The path lies between the "GET " of 4 characters and the next space: for "GET /maps/a.xml
    // HTTP/1.0" this gives "/maps/a.xml".
    const std::string path = request.substr(4, request.find(' ', 4) - 4);
    auto found = maps.find(path);
    return found != maps.end() ? found->second : "HTTP/1.0 404 Not Found\r\n\r\n";
  }

  std::mutex mutex_;
  size_t next_ = 0;
  // Declared last so that it is destroyed first: its callback uses the lock, the answers and the
  // request list above.
  ScriptedServer server_;
};

// The fields are complete lines with their line ends, or an empty text. The length is taken from
// the body itself, so compressed bodies with zero bytes in them are sent whole.
std::string okAnswer(const std::string& fields, const std::string& body) {
  return "HTTP/1.1 200 OK\r\n" + fields + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// Follows the conditional requests over four checks: a compressed answer with validators, a 304, a
// full answer without validators, and a failure. The conditions sent depend on the answer the
// cached copy came from and on whether the request is the same as the one that fetched it.
TEST_F(FeedUpdaterTest, AnUnchangedFeedCostsItsHostOnlyHeaders) {
  // Seven connections: four for the feed, one for a.xml and two for b.xml, whose first download
  // fails.
  ConditionalFeedServer host(7);
  const std::string feed = "<rss version=\"2.0\"><channel><time>" + std::string(FeedTime) +
                           "</time><item><title>a.xml</title><link>" + host.url("/maps/a.xml") +
                           "</link><version>2</version></item><item><title>b.xml</title><link>" +
                           host.url("/maps/b.xml") +
                           "</link><version>2</version></item></channel></rss>";
  const std::string validators =
      "Last-Modified: Fri, 18 Dec 2026 09:30:00 GMT\r\nETag: \"5f-1a2b\"\r\n";
  host.feedAnswers = {
      // Compressed, as offered.
      okAnswer(validators + "Content-Encoding: gzip\r\n",
               Compressed::of(feed, Compressed::Form::Gzip)),
      "HTTP/1.1 304 Not Modified\r\n" + validators + "\r\n",
      // A server that ignores the conditions answers in full, as before.
      okAnswer("", feed),
  };
  // Only a.xml is served at first. The 404 for b.xml leaves work for the check that receives the
  // 304, which would otherwise have nothing to show for walking the cached feed.
  host.maps["/maps/a.xml"] = okAnswer("", mapBody("a.xml"));
  auto updater = makeUpdater(60, 10, 0, {}, host.url("/feed.php?key=k1"), work_.file("maps"));
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \nDownloading a.xml... Done\nDownloading b.xml... Failed\n"
            "Error downloading b.xml: 404 - Not Found\n");
  // The cached copy holds the feed as text, not the compressed bytes that came over the wire.
  EXPECT_EQ(readFile(work_.file("autoupdate.xml")), feed);

  // The 304 reuses the cached feed as a fetched one: the failed map is tried again.
  host.maps["/maps/b.xml"] = okAnswer("", mapBody("b.xml"));
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nDownloading b.xml... Done\n");
  // The 304 has no body, and the copy on disk is kept as it was instead of being emptied or
  // replaced.
  EXPECT_EQ(readFile(work_.file("autoupdate.xml")), feed);
  EXPECT_FALSE(updater->isLastCheckFailed());

  // The third answer carries no validators: the fourth request asks for everything.
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... Failed\nError downloading RSS feed: 500 - Out of script\n");
  // Nothing is left to build a condition on after the failure, as the cached copy went with it.
  EXPECT_FALSE(work_.exists("autoupdate.xml"));
  host.finish();

  std::vector<std::string> seen;
  for (const std::string& request : host.requests) {
    if (request.compare(0, 14, "GET /feed.php?") != 0) {
      // Maps are asked for plainly.
      EXPECT_EQ(linesOf(request, "Accept-Encoding") + linesOf(request, "If-None-Match"),
                request.substr(0, request.find("\r\n")) + request.substr(0, request.find("\r\n")))
          << request;
      continue;
    }
    // Three fields are joined in a fixed order, so each expected text has the request line three
    // times, followed where it applies by the field found.
    seen.push_back(linesOf(request, "Accept-Encoding") + linesOf(request, "If-Modified-Since") +
                   linesOf(request, "If-None-Match"));
  }
  const std::string first =
      "GET /feed.php?key=k1&time=" + std::string(ZeroTimeOnWire) + " HTTP/1.0";
  const std::string later =
      "GET /feed.php?key=k1&time=" + std::string(FeedTimeOnWire) + " HTTP/1.0";
  EXPECT_EQ(seen, (std::vector<std::string>{
                      first + " | Accept-Encoding: gzip" + first + first,
                      // Another time than the cached copy's: only its strong ETag.
                      later + " | Accept-Encoding: gzip" + later + later +
                          " | If-None-Match: \"5f-1a2b\"",
                      // The same request as the copy came from: both.
                      later + " | Accept-Encoding: gzip" + later +
                          " | If-Modified-Since: Fri, 18 Dec 2026 09:30:00 GMT" + later +
                          " | If-None-Match: \"5f-1a2b\"",
                      later + " | Accept-Encoding: gzip" + later + later,
                  }));
}

// A weak tag promises an equivalent answer, not the same bytes, so it is sent back only to the URL
// it came from. Check 2 asks with another time than check 1 did and leaves it out. Check 3 would
// qualify, but the file was changed in between. Check 4 finds the copy untouched and the URL the
// same, and is the one that sends the tag.
TEST_F(FeedUpdaterTest, OnlyTheUntouchedCachedFeedIsAskedAboutAndAWeakTagOnlyForItsOwnRequest) {
  // Four connections, all for the feed, which lists no maps.
  ConditionalFeedServer host(4);
  const std::string feed =
      "<rss version=\"2.0\"><channel><time>" + std::string(FeedTime) + "</time></channel></rss>";
  const std::string weak = "ETag: W/\"weak-1\"\r\n";
  // The three full answers carry the same weak tag, so whether it is sent back depends on the
  // request and on the cached file, not on the tag.
  host.feedAnswers = {okAnswer(weak, feed), okAnswer(weak, feed), okAnswer(weak, feed),
                      "HTTP/1.1 304 Not Modified\r\n\r\n"};
  auto updater = makeUpdater(60, 10, 0, {}, host.url("/feed.php?key=k1"), work_.file("maps"));
  nextCheck(updater.get());  // the zero time
  nextCheck(updater.get());  // another request: a weak tag is not sent
  // Someone changed the cached copy: it is not asked about.
  writeFile(work_.file("autoupdate.xml"), feed + "\n");
  nextCheck(updater.get());
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
  host.finish();
  // Asserted, not just expected, because the loop below reads four entries.
  ASSERT_EQ(host.requests.size(), 4u);
  const std::string tags[] = {"", "", "", " | If-None-Match: W/\"weak-1\""};
  for (size_t i = 0; i < 4; ++i) {
    const std::string line = host.requests[i].substr(0, host.requests[i].find("\r\n"));
    EXPECT_EQ(linesOf(host.requests[i], "If-None-Match"), line + tags[i]) << i;
    // The answers gave no Last-Modified date, so no request may name one, not even the one that
    // sends the tag.
    EXPECT_EQ(linesOf(host.requests[i], "If-Modified-Since"), line) << i;
  }
}

// The host maps.test stands under a name reserved for tests and does not resolve, so the check can
// succeed only by way of the proxy.
TEST_F(FeedUpdaterTest, TheFeedAndItsMapsGoThroughTheProxyTheEnvironmentNames) {
  ScriptedServer proxy;
  const std::string feed = "<rss version=\"2.0\"><channel><time>" + std::string(FeedTime) +
                           "</time><item><title>new.xml</title><link>http://maps.test/new.xml"
                           "</link><version>3</version></item></channel></rss>";
  proxy.readRequest().answer([&feed](const std::string& request) {
    return okAnswer(
        "", request.compare(0, 27, "GET http://maps.test/feed?k") == 0 ? feed : mapBody("new.xml"));
  });
  proxy.start(2);
  // Declared outside the block below so that it outlives the variables it was made under. The
  // check then runs without them.
  std::unique_ptr<FeedUpdater> updater;
  {
    EnvironmentVariable httpProxy("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port()));
    // Both spellings of the exception list are emptied, so that a setting of the machine the test
    // runs on cannot exempt the host.
    EnvironmentVariable noProxy("no_proxy", "");
    EnvironmentVariable upperNoProxy("NO_PROXY", "");
    // Read once, when the updater is made.
    updater = makeUpdater(60, 10, 0, {}, "http://maps.test/feed?k=1", work_.file("maps"));
  }
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nDownloading new.xml... Done\n");
  proxy.finish();
  ASSERT_EQ(proxy.connections().size(), 2u);
  // The request line names the whole address while the Host field still names the feed's host and
  // not the proxy.
  EXPECT_EQ(linesOf(proxy.connections()[0].received, "Host"),
            "GET http://maps.test/feed?k=1&time=" + std::string(ZeroTimeOnWire) +
                " HTTP/1.0 | Host: maps.test");
  EXPECT_EQ(linesOf(proxy.connections()[1].received, "Host"),
            "GET http://maps.test/new.xml HTTP/1.0 | Host: maps.test");
  EXPECT_EQ(stampOf("new.xml"), 3);
}

// Each row is a different way for the feed request to fail, and three of the four fail before
// anything is sent. The reason follows the same two lines of output in each case.
TEST_F(FeedUpdaterTest, FeedFailureMessages) {
  // A port on which nothing listens.
  int closedPort;
  {
    MapFeedServer gone;
    // The server held the port until the end of this block. Afterwards nothing of this test
    // listens there, so a connection to it is refused.
    closedPort = gone.port();
  }
  struct Case {
    std::string feedUrl;
    std::string expected;
  };
  const Case cases[] = {
      {server_.url("/missing.php?key=k1"),
       "Checking RSS feed... Failed\nError downloading RSS feed: 404 - Not Found\n"},
      {"http://127.0.0.1:" + std::to_string(closedPort) + "/feed.php?key=k1",
       "Checking RSS feed... Failed\nError downloading RSS feed: Failed to establish "
       "connection with server\n"},
      {"ftp://127.0.0.1/feed.php?key=k1",
       "Checking RSS feed... Failed\nError downloading RSS feed: Unsupported protocol\n"},
      // With "&time=00-00-00 00:00:00" this URL is one character too long.
      {server_.url("/feed.php?key=") +
           std::string(511 - 23 - server_.url("/feed.php?key=").size() + 1, 'k'),
       "Checking RSS feed... Failed\nError downloading RSS feed: Request URL too long\n"},
  };
  for (const Case& testCase : cases) {
    auto updater = makeUpdater(60, 10, 0, {}, testCase.feedUrl, work_.file("maps"));
    EXPECT_EQ(nextCheck(updater.get()), testCase.expected) << testCase.feedUrl;
  }
  // Only the first row reached the server. The row that is too long uses the same host and would
  // appear here if the length were not judged before sending.
  EXPECT_EQ(server_.takeRequests(),
            Requests{"/missing.php?key=k1&time=" + std::string(ZeroTimeOnWire)});

  // One character less fits and is sent.
  const std::string longest = server_.url(std::string(FeedPath) + "?key=") +
                              std::string(511 - 23 - server_.url("/feed.php?key=").size(), 'k');
  publishFeed(FeedTime, {});
  auto updater = makeUpdater(60, 10, 0, {}, longest, work_.file("maps"));
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
}

// A failed download leaves the map as it was, with its old stamp or absent, and that alone makes
// the next check try it again. The failure does not stop the maps after it, nor does it keep the
// feed's time from being remembered.
TEST_F(FeedUpdaterTest, FailedMapIsNotStampedAndIsTriedAgain) {
  publishFeed(FeedTime, {{"gone.xml", "2"}, {"old.xml", "2"}, {"ok.xml", "2"}});
  // Removed after publishing, because publishFeed serves a body for each item it lists.
  server_.removeFile("/maps/gone.xml");
  server_.removeFile("/maps/old.xml");
  writeFile(mapPath("old.xml"), stampedMap("1"));
  auto updater = makeUpdater(60, 10, 0);

  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Downloading gone.xml... Failed\n"
            "Error downloading gone.xml: 404 - Not Found\n"
            "Updating old.xml from version 1 to version 2... Failed\n"
            "Error downloading old.xml: 404 - Not Found\n"
            "Downloading ok.xml... Done\n");
  EXPECT_FALSE(work_.exists("maps/gone.xml"));
  EXPECT_EQ(readFile(mapPath("old.xml")), stampedMap("1"));
  EXPECT_EQ(work_.listing(), "autoupdate.xml\nmaps\n");

  server_.setFile("/maps/gone.xml", mapBody("gone.xml"));
  server_.setFile("/maps/old.xml", mapBody("old.xml"));
  // Drops the requests of the first check, so that the comparison below covers the second one
  // alone.
  server_.takeRequests();
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Downloading gone.xml... Done\n"
            "Updating old.xml from version 1 to version 2... Done\n");
  // No map was held back by a limit, so the feed is fetched again before the failed maps are
  // retried. ok.xml is up to date by now and is not requested.
  EXPECT_EQ(server_.takeRequests(),
            (Requests{feedRequest(FeedTimeOnWire), "/maps/gone.xml", "/maps/old.xml"}));
  EXPECT_EQ(stampOf("gone.xml"), 2);
  EXPECT_EQ(stampOf("old.xml"), 2);
}

// The updater remembers the stamps it has read, but a file that changed behind its back has to be
// noticed. One map is set back to version 2, one is removed and one is left alone, and only the
// first two may be fetched.
TEST_F(FeedUpdaterTest, AMapChangedBetweenChecksIsReadAgain) {
  publishFeed(FeedTime, {{"edited.xml", "3"}, {"removed.xml", "3"}, {"kept.xml", "3"}});
  for (const char* title : {"edited.xml", "removed.xml", "kept.xml"}) {
    writeFile(mapPath(title), stampedMap("3"));
  }
  auto updater = makeUpdater(60, 10, 0);
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");

  // The same size, so only the file's times and content tell.
  writeFile(mapPath("edited.xml"), stampedMap("2"));
  std::filesystem::remove(mapPath("removed.xml"));
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Updating edited.xml from version 2 to version 3... Done\n"
            "Downloading removed.xml... Done\n");
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
  // Still the file the test wrote, so this map was neither fetched nor stamped again.
  EXPECT_EQ(readFile(mapPath("kept.xml")), stampedMap("3"));
  for (const char* title : {"edited.xml", "removed.xml", "kept.xml"}) {
    EXPECT_EQ(stampOf(title), 3) << title;
  }
}

// An answer to a later time lists only what changed, so the stamps of the
// maps it leaves out stay remembered; a full feed drops those it no longer lists.
TEST_F(FeedUpdaterTest, OnlyAFullFeedForgetsTheStampsOfMapsItDoesNotList) {
  for (const char* title : {"a.xml", "b.xml"}) writeFile(mapPath(title), stampedMap("3"));
  // With a full check each third time, checks 1 and 3 ask with the zero time and check 2 with the
  // feed's time. That is how the updater knows which answer is a complete list.
  auto updater = makeUpdater(60, 3, 0);
  publishFeed(FeedTime, {{"a.xml", "3"}, {"b.xml", "3"}});
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
  EXPECT_EQ(updater->getRememberedStampCount(), 2u) << "full feed listing both";

  publishFeed(FeedTime, {{"a.xml", "3"}});
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
  EXPECT_EQ(updater->getRememberedStampCount(), 2u) << "later time, b.xml not listed";
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
  // Confirms that the third check really was the full one, without which the count below would
  // prove nothing.
  EXPECT_EQ(server_.takeRequests().back(), feedRequest(ZeroTimeOnWire));
  EXPECT_EQ(updater->getRememberedStampCount(), 1u) << "full feed without b.xml";
}

#ifndef _WIN32
// Limits the size of any file this process writes while it lives; a write past
// it fails (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  // The signal is ignored before the limit takes effect, so no write can raise it in between. Only
  // the soft limit is lowered: the hard one stays, and so the soft one may be raised again without
  // privileges. The limit applies to the whole process, which is why the object should live no
  // longer than the check it is meant for.
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  // Undone in reverse order: the limit is lifted first, while the signal is still ignored.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  // False when the system refused the limit. A test has to ask, since its writes would then
  // succeed and its expectations mean nothing.
  bool isActive() const { return active_; }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int);
  bool active_ = false;
};
#endif

// A map is written twice, first as it arrives and then with its stamp, and either write can run
// out of room. small.xml fails in the second and large.xml in the first. Both end with the same
// message and without a trace in the folder.
TEST_F(FeedUpdaterTest, FailedWritesNeverLeaveHalfAMap) {
#ifdef _WIN32
  GTEST_SKIP() << "needs setrlimit(RLIMIT_FSIZE) to make writes fail: Windows has no per-process "
                  "file size limit";
#else
  // A compact body of 1,200 bytes grows past 2,000 when the stamp write lays
  // it out again; a body of 2,400 bytes does not fit at all.
  std::string small = "<map><meta></meta><d>", large = small;
  // 300 elements of 4 bytes make the 1,200 bytes. Laid out again, each gets a line of its own with
  // its indentation, which takes the file past the limit of 2,000. The 600 of the other body pass
  // it as they arrive.
  for (int i = 0; i < 300; ++i) small += "<e/>";
  for (int i = 0; i < 600; ++i) large += "<e/>";
  small += "</d></map>";
  large += "</d></map>";
  publishFeed(FeedTime, {{"small.xml", "2"}, {"large.xml", "2"}});
  server_.setFile("/maps/small.xml", small);
  server_.setFile("/maps/large.xml", large);
  writeFile(mapPath("large.xml"), stampedMap("1"));
  auto updater = makeUpdater(60, 10, 0);

  std::string output;
  {
    // The limit covers the check alone. Results are compared after the block, when files may grow
    // again. The feed is well below 2,000 bytes and is cached without trouble.
    FileSizeLimit limit(2000);
    ASSERT_TRUE(limit.isActive());
    output = nextCheck(updater.get());
  }
  // The body of small.xml arrived whole but its stamp could not be written:
  // the map is not put in place unstamped, the download fails.
  EXPECT_EQ(output,
            "Checking RSS feed... \n"
            "Downloading small.xml... Failed\n"
            "Error downloading small.xml: Failed writing destination file\n"
            "Updating large.xml from version 1 to version 2... Failed\n"
            "Error downloading large.xml: Failed writing destination file\n");
  EXPECT_FALSE(work_.exists("maps/small.xml"));
  // The old map is whole and still at version 1: the new body was not written over it.
  EXPECT_EQ(readFile(mapPath("large.xml")), stampedMap("1"));
  EXPECT_EQ(work_.listing(), "autoupdate.xml\nmaps\n");
  // The listing also rules out temporary files left by the two failed writes.
  EXPECT_EQ(work_.listing("maps"), "large.xml\n");

  // The same updater succeeds once there is room, as both maps are still absent or at their old
  // version.
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Downloading small.xml... Done\n"
            "Updating large.xml from version 1 to version 2... Done\n");
  EXPECT_EQ(stampOf("small.xml"), 2);
  EXPECT_EQ(stampOf("large.xml"), 2);
#endif
}

const char NotAMapLine[] = "Downloaded file is not a map (not well-formed XML)";

// A download has to parse as XML before it may take the place of a map. Each body arrives with a
// 200 answer, so the status alone does not reveal that it is no map. Each is tried against an
// existing map and against an absent one.
TEST_F(FeedUpdaterTest, ABodyThatIsNoMapLeavesTheOldMapAsItWas) {
  struct Case {
    std::string name;
    std::string body;
  };
  // The binary body is given its length of 8, since it starts with a zero byte and would otherwise
  // end there. The row with just a declaration is refused for having no root element.
  const Case cases[] = {
      {"maintenance page", "<html><body>We are having a short maintenance</body>"},
      {"empty body", ""},
      {"plain text", "Service Unavailable"},
      {"cut short", "<map><meta><version>1</version></meta><data>half"},
      {"binary", std::string("\x00\x01\xFF\xFEPK\x03\x04", 8)},
      {"declaration only", "<?xml version=\"1.0\"?>"},
  };
  for (const Case& testCase : cases) {
    // Both maps are put back for each body: one present at version 1, the other absent.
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
    // new.map was not created, and neither download left a temporary file behind.
    EXPECT_EQ(work_.listing("maps"), "a.map\n") << testCase.name;
  }
}

// Without a meta element there is no place for the version, and the body is installed byte for
// byte. The price shows in the second check: a map without a version cannot be told from an
// outdated one, so it is fetched again.
TEST_F(FeedUpdaterTest, AWellFormedMapWithoutMetaGoesInUnstamped) {
  const std::string bare = "<map><data>no meta here</data></map>";
  publishFeed(FeedTime, {{"a.map", "2"}});
  server_.setFile("/maps/a.map", bare);
  writeFile(mapPath("a.map"), stampedMap("1"));
  auto updater = makeUpdater(60, 10, 0);
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \nUpdating a.map from version 1 to version 2... Done\n");
  EXPECT_EQ(readFile(mapPath("a.map")), bare);
  EXPECT_EQ(work_.listing("maps"), "a.map\n");
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Version info not found in a.map, downloading again... Done\n");
}

const char WebPageLine[] = "Downloaded file is not a map (a web page)";

// A server's page in place of the map is well-formed XML without meta; it
// must not replace a good map, nor appear where there was none.
TEST_F(FeedUpdaterTest, AWebPageIsNotAMap) {
  // What counts is the root element: html in upper, lower or mixed case, without a namespace or in
  // the XHTML one, whatever its prefix. The row with meta shows that a place for the version does
  // not make such a page a map. The pages are well-formed, so the parser alone would let them
  // through.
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
    // A page that had been taken for a map without meta would have been installed as it came and
    // replaced this file.
    EXPECT_EQ(readFile(mapPath("a.map")), stampedMap("1")) << page.first;
    EXPECT_EQ(work_.listing("maps"), "a.map\n") << page.first;
  }
}

// Only html in no namespace or the XHTML one is a page; other roots without
// meta, whatever their name, go in as they came.
TEST_F(FeedUpdaterTest, OtherRootsWithoutMetaStillGoIn) {
  // The counterpart of the pages above: the name has to be html exactly, in the right namespace
  // and at the root. None of these bodies has a meta element, so they are installed without a
  // stamp.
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
    // Compared as bytes, because a body without meta is not laid out again.
    EXPECT_EQ(readFile(mapPath("a.map")), map.second) << map.first;
  }
}

// An XML 1.1 map keeps its declaration, so that what only 1.1 allows (a prefix
// undeclared) still parses and the stamp is read back.
TEST_F(FeedUpdaterTest, AnXml11MapKeepsItsDeclaration) {
  // Undeclaring a prefix with an empty value is an error in XML 1.0. If the stamp were written
  // under a 1.0 declaration, the file could not be read back and the map would be fetched again at
  // each check.
  publishFeed(FeedTime, {{"a.map", "5"}});
  server_.setFile("/maps/a.map",
                  "<?xml version=\"1.1\"?><map xmlns:a=\"urn:a\"><a:tile><b xmlns:a=\"\"/></a:tile>"
                  "<meta><version>1</version></meta></map>");
  auto updater = makeUpdater(60, 10, 0);
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nDownloading a.map... Done\n");
  // The whole file as the stamp write leaves it: the version declared by the body is kept, the
  // encoding is named, elements are indented and the served version 1 has become 5.
  EXPECT_EQ(readFile(mapPath("a.map")),
            "<?xml version=\"1.1\" encoding=\"UTF-8\"?>\n"
            "<map xmlns:a=\"urn:a\">\n\n  <a:tile>\n    <b xmlns:a=\"\"/>\n  </a:tile>\n\n"
            "  <meta>\n    <version>5</version>\n  </meta>\n\n</map>");
  EXPECT_EQ(stampOf("a.map"), 5);
  // This second check depends on the file being readable, as its version is needed to call it up
  // to date.
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
}

// A 1.1 map holding a control character as a reference cannot be written
// back as XML: the reason says so, not the disk; the old map stays.
TEST_F(FeedUpdaterTest, AMapThatCannotBeWrittenBackFailsWithItsReason) {
  writeFile(mapPath("a.map"), stampedMap("1"));
  publishFeed(FeedTime, {{"a.map", "2"}});
  server_.setFile("/maps/a.map",
                  "<?xml version=\"1.1\"?><map><meta><version>1</version></meta>&#x1;</map>");
  // The body parses, since XML 1.1 allows this reference, so the failure comes later, when the
  // stamped map is written out. It therefore gets a reason of its own, neither that of a body that
  // is no map nor that of a full disk.
  auto updater = makeUpdater(60, 10, 0);
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \nUpdating a.map from version 1 to version 2... Failed\n"
            "Error downloading a.map: Downloaded map cannot be written back as XML\n");
  EXPECT_EQ(readFile(mapPath("a.map")), stampedMap("1"));
  EXPECT_EQ(work_.listing("maps"), "a.map\n");
}

TEST_F(FeedUpdaterTest, NeverTouchesListedFilesWithTheNameOfATemporaryFile) {
  // Titles of every temporary shape the tool ever used, listed next to the map
  // they would belong to.
  const std::vector<std::string> clashes = {"p.map.part", "p.map.ktmp-Ab12Cd", "p.map.KTMP-zz99zz",
                                            "p.map.tmp-Ab12Cd"};
  std::vector<Item> items;
  for (const std::string& title : clashes) {
    items.push_back({title, "1"});
    writeFile(mapPath(title), stampedMap("1"));
  }
  items.push_back({"p.map", "2"});
  publishFeed(FeedTime, items);
  // The download of p.map fails at first and succeeds later, so the clean-up is tried after both
  // outcomes.
  server_.removeFile("/maps/p.map");
  auto updater = makeUpdater(60, 10, 0);

  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \nDownloading p.map... Failed\n"
            "Error downloading p.map: 404 - Not Found\n");
  for (const std::string& title : clashes) {
    EXPECT_EQ(readFile(mapPath(title)), stampedMap("1")) << title;
  }
  server_.setFile("/maps/p.map", mapBody("p.map"));
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nDownloading p.map... Done\n");
  for (const std::string& title : clashes) {
    EXPECT_EQ(readFile(mapPath(title)), stampedMap("1")) << title;
  }
  EXPECT_EQ(stampOf("p.map"), 2);
  // The listing is in byte order, which puts the upper-case name before the lower-case ones.
  // Besides the four maps and p.map there is nothing else.
  EXPECT_EQ(work_.listing("maps"),
            "p.map\np.map.KTMP-zz99zz\np.map.ktmp-Ab12Cd\np.map.part\np.map.tmp-Ab12Cd\n");

  // A title of the temporary shape is itself downloaded like any other map.
  publishFeed(FeedTime, {{"q.map.ktmp-Ab12Cd", "3"}});
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \nDownloading q.map.ktmp-Ab12Cd... Done\n");
  EXPECT_EQ(stampOf("q.map.ktmp-Ab12Cd"), 3);
}

// Leftovers are the files a killed run made; every other file of that shape
// is the operator's, whoever owns it and however many names it has.
TEST_F(FeedUpdaterTest, LeftoversOfAKilledRunGoWithTheNextDownloadOfTheSameMap) {
  std::filesystem::create_directory(work_.file("other"));
  writeFile(work_.file("other/target"), "not ours to remove");
  // The text in `how` is there for the failure message, to tell which kind of file was treated
  // wrongly.
  struct Leftover {
    std::string name;
    std::string how;
    bool removed;
  };
  std::vector<Leftover> leftovers;
  // Two leftovers of the same map, so that a clean-up which stops after the first one is noticed.
  for (int i = 0; i < 2; ++i) {
    const std::string killed = leaveAbandonedTempFile(mapPath("a.map"), "left by a killed run");
    leftovers.push_back({killed.substr(killed.rfind('/') + 1), "a killed download", true});
  }
  // Made the same way but for another map. The clean-up follows the map being downloaded, and this
  // check downloads a.map alone.
  const std::string other = leaveAbandonedTempFile(mapPath("b.map"), "left by a killed run");
  leftovers.push_back({other.substr(other.rfind('/') + 1), "b.map's: goes with b.map", false});
  // The first two have the exact shape of a temporary name, and the third is one character short
  // of it. As they were simply written by the test, the shape alone must not be enough to remove
  // them.
  for (const char* name : {"a.map.ktmp-Ab12Cd", "a.map.ktmp-000000", "a.map.ktmp-Ab12C"}) {
    writeFile(mapPath(name), "the operator's");
    leftovers.push_back({name, "the operator's, of the shape or near it", false});
  }
  // The file has another name in another folder. Removing this one would not lose the content, but
  // the name is still not the updater's to take.
  std::filesystem::create_hard_link(work_.file("other/target"), mapPath("a.map.ktmp-linked"));
  leftovers.push_back({"a.map.ktmp-linked", "a second name of another file", false});
  if (canMakeSymlinks()) {
    std::filesystem::create_symlink(work_.file("other/target"), mapPath("a.map.ktmp-symlnk"));
    leftovers.push_back({"a.map.ktmp-symlnk", "a link, not a file", false});
  }
#ifndef _WIN32
  // Only root may give a file away, so this row exists just for such a run; 65534 is the id
  // commonly used for nobody.
  if (geteuid() == 0) {
    writeFile(mapPath("a.map.ktmp-Nobody"), "the operator's");
    ASSERT_EQ(chown(mapPath("a.map.ktmp-Nobody").c_str(), 65534, 65534), 0);
    leftovers.push_back({"a.map.ktmp-Nobody", "another user's", false});
  }
#endif
  publishFeed(FeedTime, {{"a.map", "1"}});
  auto updater = makeUpdater(60, 10, 0);
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nDownloading a.map... Done\n");
  for (const Leftover& leftover : leftovers) {
    // The status of the entry itself is asked for. A plain existence test would follow the
    // symbolic link and answer for its target.
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(mapPath(leftover.name))),
              !leftover.removed)
        << leftover.name << ": " << leftover.how;
  }
  EXPECT_EQ(readFile(work_.file("other/target")), "not ours to remove");
  EXPECT_EQ(readFile(mapPath("a.map.ktmp-Ab12Cd")), "the operator's");
  EXPECT_EQ(stampOf("a.map"), 1);
}

// The cached feed is downloaded by way of a temporary file as well, and the next good feed clears
// what a killed run left. One leftover carries a name that the new feed lists as a map, and that
// one is kept.
TEST_F(FeedUpdaterTest, LeftoversOfAKilledFeedDownloadGoWithTheNextFeed) {
  struct Leftover {
    std::string name;
    bool removed;
  };
  const std::string killed = leaveAbandonedTempFile(work_.file("autoupdate.xml"), "left");
  const std::string listed = leaveAbandonedTempFile(work_.file("autoupdate.xml"), "left");
  const Leftover leftovers[] = {
      {killed.substr(killed.rfind('/') + 1), true},
      {listed.substr(listed.rfind('/') + 1), false},  // the feed lists a map of that name
      {"autoupdate.xml.ktmp-Ab12Cd", false},          // the operator's
      {"autoupdate.xml.part", false},
  };
  for (const Leftover& leftover : leftovers) {
    // The first two were already made by the helper and must not be written again; this fills in
    // the two that belong to the operator.
    if (!work_.exists(leftover.name)) writeFile(work_.file(leftover.name), "left");
  }
  publishFeed(FeedTime, {{leftovers[1].name, "1"}});
  // The listed map is present at its version, so the check downloads nothing and the output stays
  // the plain line.
  writeFile(mapPath(leftovers[1].name), stampedMap("1"));
  auto updater = makeUpdater(60, 10, 0);
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
  for (const Leftover& leftover : leftovers) {
    EXPECT_EQ(work_.exists(leftover.name), !leftover.removed) << leftover.name;
  }
}

// A title that names the program's own configuration, cached feed or probe
// file is passed over and reported like an unsafe one, however the path
// reaches it; the other maps of the feed are fetched as usual.
TEST_F(FeedUpdaterTest, NoTitleOverwritesTheProgramsOwnFiles) {
  // Any text that can be recognised again will do; the test looks for these exact bytes after the
  // check.
  const std::string config = "<config><url>http://feed.example/</url></config>";
  const bool links = canMakeSymlinks();
  struct OwnCase {
    std::string savePath;  // "" : the absolute working folder
    std::string title;
    const char* file;  // the own file, relative to the working folder
    bool link;
  };
  // The same file is reached by a relative path, by an absolute one, in other letter case, and
  // through links in the save folder. Comparing the joined path with the file's name as text would
  // miss the last three rows.
  const OwnCase cases[] = {
      {".", "config.xml", "config.xml", false},
      {"", "config.xml", "config.xml", false},
      {".", "CONFIG.XML", "config.xml", false},
      {".", "autoupdate.xml", "autoupdate.xml", false},
      {"maps", "temp.dat", "maps/temp.dat", false},
      {"maps", "Temp.Dat", "maps/temp.dat", false},
      {"maps", "cfg.xml", "config.xml", true},        // maps/cfg.xml -> ../config.xml
      {"maps", "up/config.xml", "config.xml", true},  // maps/up -> ..
      {"maps", "up/AutoUpdate.xml", "autoupdate.xml", true},
  };
  for (const OwnCase& testCase : cases) {
    if (testCase.link && !links) continue;
    const std::string label = testCase.savePath + " + " + testCase.title;
    // Built anew for each row, as the maps and links of the row before would change what this one
    // meets.
    std::filesystem::remove_all(work_.file("maps"));
    std::filesystem::create_directory(work_.file("maps"));
    if (links) {
      std::filesystem::create_symlink("../config.xml", work_.file("maps/cfg.xml"));
      std::filesystem::create_symlink("..", work_.file("maps/up"));
    }
    writeFile(work_.file("config.xml"), config);
    // Without this the first request could concern the copy of the row before. The check then
    // writes its own copy, which the rows with autoupdate.xml in the title must leave alone.
    std::filesystem::remove(work_.file("autoupdate.xml"));
    publishFeed(FeedTime, {{testCase.title, "1"}, {"a.map", "1"}});
    const std::string savePath = testCase.savePath.empty() ? work_.path() : testCase.savePath;
    auto updater =
        makeUpdater(60, 10, 0, {}, server_.url(std::string(FeedPath) + "?key=k1"), savePath);
    server_.takeRequests();
    EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nNot downloading " + testCase.title +
                                            ": title names a file of this program\n"
                                            "Downloading a.map... Done\n")
        << label;
    // The refused title sent no request, and the map after it was still fetched.
    EXPECT_EQ(server_.takeRequests(), (Requests{feedRequest(ZeroTimeOnWire), "/maps/a.map"}))
        << label;
    EXPECT_EQ(readFile(work_.file("config.xml")), config) << label;
    // The file is still the feed and not the body of a map, which has no rss element.
    EXPECT_NE(readFile(work_.file("autoupdate.xml")).find("<rss"), std::string::npos) << label;
    EXPECT_FALSE(work_.exists("maps/temp.dat")) << label;
    EXPECT_FALSE(work_.exists("temp.dat")) << label;
    // Several rows share a save folder, and a map left there would be up to date for the next row,
    // which expects a download.
    std::filesystem::remove(work_.file(savePath == "maps" ? "maps/a.map" : "a.map"));
  }
}

// The configuration read from another folder (--config-dir) and the status
// file are the program's files too, wherever they lie: a title that reaches
// them through the save folder is passed over, whatever its letter case.
TEST_F(FeedUpdaterTest, NoTitleOverwritesTheConfigurationOrStatusFileElsewhere) {
  const std::string config = "<config><url>http://feed.example/</url></config>";
  // The title as the feed gives it and the file it would overwrite differ only in letter case, and
  // only in one row.
  struct OwnCase {
    const char* title;
    const char* own;  // the own file, relative to the save folder "maps"
  };
  const OwnCase cases[] = {
      {"config.xml", "config.xml"},
      {"Config.XML", "config.xml"},
      {"status.prom", "status.prom"},
      {"sub/config.xml", "sub/config.xml"},
  };
  for (const OwnCase& testCase : cases) {
    std::filesystem::remove_all(work_.file("maps"));
    // The sub-folder is needed by the last row, whose own file lies one level further down.
    std::filesystem::create_directories(work_.file("maps/sub"));
    const std::string own = work_.file(std::string("maps/") + testCase.own);
    writeFile(own, config);
    std::filesystem::remove(work_.file("autoupdate.xml"));
    publishFeed(FeedTime, {{testCase.title, "1"}, {"a.map", "1"}});
    auto updater = makeUpdater(60, 10, 0);
    // Given after construction and before the first check, as an absolute path. The title is
    // relative to the save folder, so the two have to be resolved to the same file before they can
    // be compared.
    updater->setOwnFiles({own, ""});
    EXPECT_EQ(nextCheck(updater.get()), std::string("Checking RSS feed... \nNot downloading ") +
                                            testCase.title +
                                            ": title names a file of this program\n"
                                            "Downloading a.map... Done\n")
        << testCase.title;
    EXPECT_EQ(readFile(own), config) << testCase.title;
  }
}

// The report of a check counts what it did, for the status line and the
// monitoring file: maps updated, failed and held back, and the body bytes.
TEST_F(FeedUpdaterTest, TheReportCountsWhatTheCheckDid) {
  publishFeed(FeedTime, {{"a.map", "1"}, {"b.map", "1"}, {"c.map", "1"}, {"d.map", "1"}});
  server_.removeFile("/maps/b.map");
  // With a limit of 2, the attempt at a.map and the failed one at b.map use it up, and c.map and
  // d.map are held back. A failed download counts against the limit like a good one.
  auto updater = makeUpdater(60, 10, 2);
  // Zero tells a reader that no check has run yet; the first check is number 1.
  EXPECT_EQ(updater->getLastReport().number, 0u);
  nextCheck(updater.get());
  CheckReport report = updater->getLastReport();
  EXPECT_EQ(report.number, 1u);
  // One failed map marks the whole check as failed, although another one arrived.
  EXPECT_TRUE(report.failed);
  EXPECT_FALSE(report.stopped);
  EXPECT_EQ(report.mapsUpdated, 1u);
  EXPECT_EQ(report.mapsFailed, 1u);
  EXPECT_EQ(report.mapsDeferred, 2u);
  // For a map the failure starts with its title; for the feed itself, at the end of this test, it
  // is the bare reason.
  EXPECT_EQ(report.firstFailure, "b.map: 404 - Not Found");
  const uint64_t feedBytes = readFile(work_.file("autoupdate.xml")).size();
  // The 404 page's body is not read.
  EXPECT_EQ(report.bytesFetched, feedBytes + mapBody("a.map").size());

  // The cached feed is walked again for the deferred maps: no feed bytes.
  nextCheck(updater.get());
  report = updater->getLastReport();
  EXPECT_EQ(report.number, 2u);
  // b.map is not tried again on the cached feed, so this check has no failure. The count of
  // failures belongs to a check and is not carried on.
  EXPECT_FALSE(report.failed);
  EXPECT_EQ(report.mapsUpdated, 2u);
  EXPECT_EQ(report.mapsDeferred, 0u);
  EXPECT_EQ(report.firstFailure, "");
  EXPECT_EQ(report.bytesFetched, mapBody("c.map").size() + mapBody("d.map").size());

  server_.removeFile(FeedPath);
  nextCheck(updater.get());
  report = updater->getLastReport();
  EXPECT_TRUE(report.failed);
  EXPECT_EQ(report.firstFailure, "404 - Not Found");
}

// A name of up to 254 bytes fits a file name, but not with the temporary
// name's 12 bytes added: the temporary name is cut short, and such a map is
// installed and then found up to date like any other.
TEST_F(FeedUpdaterTest, TitlesAsLongAsAFileNameMayBeAreInstalled) {
  const std::string e = "\xC3\xA9";  // two bytes
  const std::vector<std::string> titles = {
      std::string(240, 'a') + ".map",                    // 244
      std::string(246, 'b') + ".map",                    // 250
      std::string(250, 'c') + ".map",                    // 254
      std::string(241, 'd') + e + e + e + ".map" + "x",  // 254, é across the cut
  };
  // Short links: a link of more than 254 bytes would pass the item over.
  std::string feed = "<rss><channel><time>t</time>";
  // The expected output grows along with the feed in the loop below, in the same order, so a new
  // title needs no other change.
  std::string expected = "Checking RSS feed... \n";
  for (size_t i = 0; i < titles.size(); ++i) {
    ASSERT_LE(titles[i].size(), 254u);
    // A short numbered path keeps the link below its own limit and independent of the title.
    const std::string path = "/m/" + std::to_string(i);
    server_.setFile(path, mapBody(titles[i]));
    feed += "<item><title>" + titles[i] + "</title><link>" + server_.url(path) +
            "</link><version>3</version></item>";
    expected += "Downloading " + titles[i] + "... Done\n";
  }
  server_.setFile(FeedPath, feed + "</channel></rss>");
  auto updater = makeUpdater(60, 10, 0);
  EXPECT_EQ(nextCheck(updater.get()), expected);
  std::string listing;
  for (const std::string& title : titles) {
    // The version is read by the full title, so the map was installed under its whole name and not
    // under the shortened one of the temporary file.
    EXPECT_EQ(stampOf(title), 3) << title.size() << " bytes";
  }
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
  // The listing is sorted, so the titles are sorted as well and may stand in the table in any
  // order. It also shows that no temporary file was left.
  std::vector<std::string> sorted = titles;
  std::sort(sorted.begin(), sorted.end());
  for (const std::string& title : sorted) listing += title + "\n";
  EXPECT_EQ(work_.listing("maps"), listing);
}

// A map the operator made read-only, or unreadable, is not replaced when the
// process may not write it: the download fails as an open for writing
// does. Root writes any file, and replaces it keeping its mode.
TEST_F(FeedUpdaterTest, AMapTheProcessMayNotWriteIsNotReplaced) {
  // The mode is written in octal but appears in decimal in the failure label: 0444 reads as 292.
  struct ModeCase {
    unsigned mode;
    bool asOrdinaryUser;
    std::string output;
  };
  const std::string unable = "Failed\nError downloading a.map: Unable to write destination file\n";
  const std::string update =
      "Checking RSS feed... \nUpdating a.map from version 1 to version 2... ";
  std::vector<ModeCase> cases = {{0444, true, update + unable}};
#ifndef _WIN32
  // Without read permission the version cannot be read, and the map is announced as a new download
  // instead of an update. Writing then fails for the same reason as in the first row.
  cases.push_back({0, true, "Checking RSS feed... \nDownloading a.map... " + unable});
  if (geteuid() == 0) {
    // Modes do not stop root, so the same two files are replaced. They still have to come out with
    // the mode they had.
    cases.push_back({0444, false, update + "Done\n"});
    cases.push_back({0, false, update + "Done\n"});  // root reads it too
  }
#endif
  // The temporary folders were made by the user who started the test, and the ordinary user has to
  // be able to create files in them. The refusal is then due to the map and not to its folder.
  OrdinaryUser::openToEveryone(work_.path());
  OrdinaryUser::openToEveryone(work_.file("maps"));
  for (const ModeCase& testCase : cases) {
    const std::string label = std::to_string(testCase.mode) +
                              (testCase.asOrdinaryUser ? " as an ordinary user" : " as root");
    // The copy of the row before may belong to the other user, who could then be the only one
    // allowed to write it.
    std::filesystem::remove(work_.file("autoupdate.xml"));
    std::error_code ignored;
    // The mode of the row before would get in the way of writing the file again. In the first row
    // there is no file yet, which is why the error is ignored.
    std::filesystem::permissions(mapPath("a.map"), std::filesystem::perms::all, ignored);
    writeFile(mapPath("a.map"), stampedMap("1"));
    std::filesystem::permissions(mapPath("a.map"),
                                 static_cast<std::filesystem::perms>(testCase.mode));
    publishFeed(FeedTime, {{"a.map", "2"}});
    std::string output;
    {
      // Declared before the updater, so the updater is gone before the user changes back. The
      // block ends before the file is inspected, which thus happens as the user who started the
      // test.
      std::unique_ptr<OrdinaryUser> user;
      if (testCase.asOrdinaryUser) user = std::make_unique<OrdinaryUser>();
      auto updater = makeUpdater(60, 10, 0);
      output = nextCheck(updater.get());
    }
    EXPECT_EQ(output, testCase.output) << label;
#ifndef _WIN32
    struct stat info;
    ASSERT_EQ(stat(mapPath("a.map").c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(info.st_mode & 07777, testCase.mode) << label;
#endif
    // Readable again, for a user other than root to see what it holds.
    std::filesystem::permissions(mapPath("a.map"), std::filesystem::perms::owner_read);
    // In this table a row replaces the map exactly when it does not run as the ordinary user.
    const bool replaced = !testCase.asOrdinaryUser;
    EXPECT_EQ(stampOf("a.map"), replaced ? 2 : 1) << label;
    EXPECT_EQ(work_.listing("maps"), "a.map\n") << label;
  }
  std::filesystem::permissions(mapPath("a.map"), std::filesystem::perms::owner_all);
}

// A writable map in a folder that takes no new file is downloaded elsewhere
// (the working folder, else the system's temporary folder), checked and
// stamped there, and written into the map in place; so is a writable cached
// feed in a working folder that takes no new file.
TEST_F(FeedUpdaterTest, AWritableFileInAFolderThatTakesNoNewFileIsStillUpdated) {
#ifdef _WIN32
  GTEST_SKIP() << NoOrdinaryUserReason;
#else
  // Takes the place of the system's temporary folder, so the test can look into it afterwards and
  // does not depend on what others keep there.
  TempDir systemTemporary;
  OrdinaryUser::openToEveryone(systemTemporary.path());
  const char* previousTmpdir = std::getenv("TMPDIR");
  // Copied, as the pointer from getenv may no longer be valid once the variable is set.
  const std::string keptTmpdir = previousTmpdir != nullptr ? previousTmpdir : "";
  setenv("TMPDIR", systemTemporary.path().c_str(), 1);
  struct FolderCase {
    std::string name;
    bool workingFolderTakesFiles;
  };
  const FolderCase cases[] = {{"read-only maps folder", true},
                              {"read-only maps and working folder", false}};
  // In the first row the working folder can take the temporary file. In the second it cannot, so
  // the system's temporary folder has to, and the cached feed has to be written in place too.
  for (const FolderCase& testCase : cases) {
    chmod(work_.path().c_str(), 0777);
    chmod(work_.file("maps").c_str(), 0777);
    writeFile(mapPath("a.map"), stampedMap("1"));
    chmod(mapPath("a.map").c_str(), 0666);
    writeFile(work_.file("autoupdate.xml"), "the last feed");
    chmod(work_.file("autoupdate.xml").c_str(), 0666);
    // The identity of the file before the check. A rename over the map would give the name another
    // file, so the same index afterwards shows that the content was written into the existing one.
    FileIdentity before;
    ASSERT_TRUE(FileSystem::getFileIdentity(mapPath("a.map").c_str(), &before));
    // 0555 lets the folder be read and entered but allows no entry to be made or removed. The map
    // in it stays writable through its own mode of 0666.
    chmod(work_.file("maps").c_str(), 0555);
    if (!testCase.workingFolderTakesFiles) chmod(work_.path().c_str(), 0555);
    publishFeed(FeedTime, {{"a.map", "2"}});
    std::string output;
    {
      OrdinaryUser user;
      auto updater = makeUpdater(60, 10, 0);
      output = nextCheck(updater.get());
    }
    // Opened again before anything is compared, so that a failed expectation does not leave
    // folders that the next row cannot prepare.
    chmod(work_.path().c_str(), 0777);
    chmod(work_.file("maps").c_str(), 0777);
    EXPECT_EQ(output, "Checking RSS feed... \nUpdating a.map from version 1 to version 2... Done\n")
        << testCase.name;
    EXPECT_EQ(stampOf("a.map"), 2) << testCase.name;
    FileIdentity after;
    ASSERT_TRUE(FileSystem::getFileIdentity(mapPath("a.map").c_str(), &after));
    EXPECT_EQ(after.fileIndex, before.fileIndex) << testCase.name << ": written in place";
    EXPECT_NE(readFile(work_.file("autoupdate.xml")).find("<rss"), std::string::npos)
        << testCase.name;
    EXPECT_EQ(work_.listing("maps"), "a.map\n") << testCase.name;
    EXPECT_EQ(work_.listing(), "autoupdate.xml\nmaps\n") << testCase.name;
    // The temporary folder has to be empty in both rows: the download that went through it was
    // removed after it had been copied into the map.
    EXPECT_EQ(systemTemporary.listing(), "") << testCase.name;
  }
  // An empty value is put back as an unset variable, since the copy above no longer tells the two
  // apart.
  if (keptTmpdir.empty()) {
    unsetenv("TMPDIR");
  } else {
    setenv("TMPDIR", keptTmpdir.c_str(), 1);
  }
#endif
}

TEST_F(FeedUpdaterTest, AReplacedMapKeepsItsOwnerWhenTheProcessMayGiveIt) {
#ifdef _WIN32
  GTEST_SKIP() << "gives files to another POSIX user with chown";
#else
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  // The two ways a map is installed: a.map has a meta element and is written again with its stamp,
  // b.map has none and goes in as it came. The owner has to survive both.
  const std::pair<const char*, std::string> bodies[] = {{"a.map", mapBody("a.map")},
                                                        {"b.map", "<map><data/></map>"}};
  std::vector<Item> items;
  for (const auto& body : bodies) {
    writeFile(mapPath(body.first), stampedMap("1"));
    ASSERT_EQ(chown(mapPath(body.first).c_str(), 65534, 65534), 0);
    items.push_back({body.first, "2"});
  }
  publishFeed(FeedTime, items);
  // Done after publishFeed, which serves its standard body with a meta element for each title.
  for (const auto& body : bodies) server_.setFile(std::string("/maps/") + body.first, body.second);
  auto updater = makeUpdater(60, 10, 0);
  nextCheck(updater.get());
  for (const auto& body : bodies) {
    struct stat info;
    ASSERT_EQ(stat(mapPath(body.first).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u) << body.first;
    EXPECT_EQ(info.st_gid, 65534u) << body.first;
    // Without this the test would also pass if nothing had been replaced and the old files had
    // simply kept their owner.
    EXPECT_EQ(readFile(mapPath(body.first)).find("local"), std::string::npos) << body.first;
  }
#endif
}

TEST_F(FeedUpdaterTest, AReplacedMapKeepsItsPermissionBits) {
#ifdef _WIN32
  GTEST_SKIP() << "checks POSIX mode bits; a Windows file takes its folder's access rules";
#else
  namespace fs = std::filesystem;
  // Modes that differ in the owner's, the group's and the others' bits, so a file that merely got
  // the defaults for new files cannot match them all.
  const fs::perms modes[] = {fs::perms::owner_read | fs::perms::owner_write,
                             fs::perms::owner_all | fs::perms::group_read,
                             fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::others_read};
  // With and without meta: the stamp write and the plain rename.
  const std::pair<const char*, std::string> bodies[] = {{"stamped", mapBody("m")},
                                                        {"without meta", "<map><data/></map>"}};
  for (fs::perms mode : modes) {
    for (const auto& body : bodies) {
      const std::string label =
          std::string(body.first) + " mode " + std::to_string(static_cast<int>(mode));
      writeFile(mapPath("a.map"), stampedMap("1"));
      // Set after the file is written, since creating it applies the process's own defaults.
      fs::permissions(mapPath("a.map"), mode);
      publishFeed(FeedTime, {{"a.map", "2"}});
      server_.setFile("/maps/a.map", body.second);
      auto updater = makeUpdater(60, 10, 0);
      EXPECT_EQ(nextCheck(updater.get()),
                "Checking RSS feed... \nUpdating a.map from version 1 to version 2... Done\n")
          << label;
      EXPECT_EQ(fs::status(mapPath("a.map")).permissions(), mode) << label;
      EXPECT_EQ(readFile(mapPath("a.map")).find("local"), std::string::npos) << label;
    }
  }
#endif
}

TEST_F(FeedUpdaterTest, ASymlinkedMapReplacesTheFileItPointsAt) {
  if (!canMakeSymlinks()) GTEST_SKIP() << NoSymlinksReason;
  namespace fs = std::filesystem;
  fs::create_directory(work_.file("store"));
  writeFile(work_.file("store/a.map"), stampedMap("1"));
  writeFile(work_.file("store/b.map"), stampedMap("1"));
  fs::create_symlink(work_.file("store/a.map"), mapPath("a.map"));  // absolute
  fs::create_symlink("../store/b.map", mapPath("b.map"));           // relative
  fs::create_symlink("b.map", mapPath("c.map"));                    // a chain
  fs::create_symlink(work_.file("store/d.map"), mapPath("d.map"));  // dangling
  publishFeed(FeedTime, {{"a.map", "2"}, {"b.map", "2"}, {"c.map", "3"}, {"d.map", "2"}});
  auto updater = makeUpdater(60, 10, 0);
  // c.map is announced as version 2 and not 1, because b.map was updated just before and both
  // names lead to the same file. d.map counts as absent and is created at the place its link
  // names.
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Updating a.map from version 1 to version 2... Done\n"
            "Updating b.map from version 1 to version 2... Done\n"
            "Updating c.map from version 2 to version 3... Done\n"
            "Downloading d.map... Done\n");
  for (const char* name : {"a.map", "b.map", "c.map", "d.map"}) {
    // A rename onto the name in the save folder would have put a plain file in place of the link.
    EXPECT_TRUE(fs::is_symlink(mapPath(name))) << name;
  }
  EXPECT_EQ(FeedUpdater::readMapVersion(work_.file("store/a.map").c_str()), 2);
  // Version 3 comes from c.map, the later of the two entries that reach this file.
  EXPECT_EQ(FeedUpdater::readMapVersion(work_.file("store/b.map").c_str()), 3);
  EXPECT_EQ(FeedUpdater::readMapVersion(work_.file("store/d.map").c_str()), 2);
  // No c.map and no temporary file in the folder the links lead to.
  EXPECT_EQ(work_.listing("store"), "a.map\nb.map\nd.map\n");
  EXPECT_EQ(work_.listing("maps"), "a.map\nb.map\nc.map\nd.map\n");
}

// With one download per check, a failing map at the head of the feed would use up the limit each
// time it was tried. So a map that failed waits while the cached feed is walked, and the others
// get their turn.
TEST_F(FeedUpdaterTest, AMapThatAlwaysFailsCannotHoldTheLimitForEver) {
  publishFeed(FeedTime,
              {{"a.map", "1"}, {"b.map", "1"}, {"c.map", "1"}, {"d.map", "1"}, {"e.map", "1"}});
  server_.removeFile("/maps/a.map");
  auto updater = makeUpdater(60, 10, 1);
  const std::string failure =
      "Downloading a.map... Failed\nError downloading a.map: 404 - Not Found\n";

  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n" + failure + "Skipped downloading of 4 maps\n");
  EXPECT_EQ(server_.takeRequests(), (Requests{feedRequest(ZeroTimeOnWire), "/maps/a.map"}));
  // Checks 2 to 5 walk the cached feed: a.map waits, the others come one by one.
  const char* others[] = {"b.map", "c.map", "d.map", "e.map"};
  for (int index = 0; index < 4; ++index) {
    const std::string title = others[index];
    // Counts down from 3 to 0; at 0 the line about skipped maps is not printed at all. The failed
    // map is not part of the number.
    const int left = 3 - index;
    std::string expected = "Checking RSS feed... \nDownloading " + title + "... Done\n";
    if (left > 0) expected += "Skipped downloading of " + std::to_string(left) + " maps\n";
    EXPECT_EQ(nextCheck(updater.get()), expected) << title;
    EXPECT_EQ(server_.takeRequests(), Requests{"/maps/" + title}) << title;
    EXPECT_EQ(stampOf(title), 1) << title;
  }
  // Check 6 asks for the feed again and retries the broken map.
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \n" + failure);
  EXPECT_EQ(server_.takeRequests(), (Requests{feedRequest(FeedTimeOnWire), "/maps/a.map"}));
}

// When the cached feed holds nothing to fetch but a map that failed earlier, the check says so
// with a count. Calling the feed up to date would hide the failure, and trying the map again is
// left to the next fetched feed.
TEST_F(FeedUpdaterTest, ACheckWithOnlyAFailedMapLeftDoesNotSayAllIsUpToDate) {
  publishFeed(FeedTime, {{"a.map", "1"}, {"b.map", "1"}});
  server_.removeFile("/maps/a.map");
  auto updater = makeUpdater(60, 10, 1);
  nextCheck(updater.get());
  // b.map arrives by other means before the cached feed is walked again.
  writeFile(mapPath("b.map"), stampedMap("1"));
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... Failed maps wait for the next feed download: 1\n");
  // Two checks have run, yet the log holds the requests of the first one alone.
  EXPECT_EQ(server_.takeRequests(), (Requests{feedRequest(ZeroTimeOnWire), "/maps/a.map"}));
  server_.setFile("/maps/a.map", mapBody("a.map"));
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nDownloading a.map... Done\n");
  // Once the walk of the cached feed is over, the feed is fetched again, and with it the waiting
  // map gets its second try.
  EXPECT_EQ(server_.takeRequests(), (Requests{feedRequest(FeedTimeOnWire), "/maps/a.map"}));
}

// The two middle values lie on either side of 32 bits: 4294967 s are 4294967000 ms, which still
// fit below 4294967296, while 4294968 s do not. The last is the largest signed 32-bit number of
// seconds.
TEST_F(FeedUpdaterTest, EveryAcceptedFrequencyComesRound) {
  const unsigned frequencies[] = {60, 4294967, 4294968, 2147483647};
  publishFeed(FeedTime, {});
  for (unsigned frequency : frequencies) {
    const int64_t interval = static_cast<int64_t>(frequency) * 1000;
    struct Step {
      int64_t now;
      bool checks;
    };
    // The first call checks at once; each later one once strictly more than
    // an interval has passed since the previous check.
    const int64_t start = 5000;
    // The steps carry the extra millisecond along: each check moves the next one to a whole
    // interval plus 1 later. The last step jumps ahead by almost two intervals and still runs a
    // single check, so missed ones are not made up for.
    const Step steps[] = {{start, true},
                          {start + interval, false},
                          {start + interval + 1, true},
                          {start + 2 * interval + 1, false},
                          {start + 2 * interval + 2, true},
                          {start + 3 * interval + 1, false},
                          {start + 5 * interval, true}};
    auto updater = makeUpdater(frequency, 10, 0);
    for (const Step& step : steps) {
      const std::string label = std::to_string(frequency) + "s at " + std::to_string(step.now);
      EXPECT_EQ(checkAt(updater.get(), step.now),
                step.checks ? "Checking RSS feed... All maps up to date!\n" : "")
          << label;
      EXPECT_EQ(server_.takeRequests().size(), step.checks ? 1u : 0u) << label;
    }
  }
}

// An answer with status 200 that does not parse is treated like a failed download: the remembered
// time stays, the interval starts anew and the next check asks again. Each body is tried after a
// good feed, so there is a time that could be lost.
TEST_F(FeedUpdaterTest, AFeedThatIsNoXmlDocumentIsAFailedFeed) {
  const std::string good =
      "<rss><channel><time>" + std::string(FeedTime) + "</time></channel></rss>";
  // The third feed breaks off after a complete time element. Its time must not be taken over, or
  // the maps it failed to list would not be asked for again. The last body is given its length, as
  // it ends in zero bytes.
  const std::string cases[] = {
      "this is not a feed",
      "<html><body>We are having a short maintenance</body>",
      "<rss><channel><time>12-05-01</time><item><title>a.xml</title>",  // cut short
      "",
      std::string("\x89PNG\r\n\x1a\n\x00\x00", 10),
  };
  for (const std::string& input : cases) {
    auto updater = makeUpdater(60, 10, 0);
    server_.setFile(FeedPath, good);
    nextCheck(updater.get());
    server_.setFile(FeedPath, input);
    EXPECT_EQ(nextCheck(updater.get()),
              "Checking RSS feed... Failed\nError downloading RSS feed: Feed is not valid XML\n")
        << input;
    // The time to send stays the last good feed's; the failed check still
    // starts the next interval.
    EXPECT_EQ(checkAt(updater.get(), nextTime_ + 60000), "") << input;
    server_.setFile(FeedPath, good);
    EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n") << input;
    // The second and third request both carry the time of the good feed, so the body in between
    // left no mark.
    EXPECT_EQ(server_.takeRequests(),
              (Requests{feedRequest(ZeroTimeOnWire), feedRequest(FeedTimeOnWire),
                        feedRequest(FeedTimeOnWire)}))
        << input;
  }
}

// The copy on disk can be damaged between two checks that share it. The second check, which would
// walk it for b.map, reports a failed feed and sends nothing; the third fetches a new one and
// finds b.map still outstanding.
TEST_F(FeedUpdaterTest, ACachedFeedThatBrokeIsAFailedFeedAndIsFetchedAgain) {
  publishFeed(FeedTime, {{"a.map", "1"}, {"b.map", "1"}});
  auto updater = makeUpdater(60, 10, 1);
  nextCheck(updater.get());
  writeFile(work_.file("autoupdate.xml"), "<rss><channel>");
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... Failed\nError downloading RSS feed: Feed is not valid XML\n");
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nDownloading b.map... Done\n");
  // The broken copy gave no time: the one read from it while it was good stays.
  EXPECT_EQ(server_.takeRequests(), (Requests{feedRequest(ZeroTimeOnWire), "/maps/a.map",
                                              feedRequest(FeedTimeOnWire), "/maps/b.map"}));
}

TEST_F(FeedUpdaterTest, TellsWhetherTheLastCheckFailed) {
  // Each case runs one check of a fresh updater after `prepare` set the
  // server up; a later check that succeeds clears the failure again.
  struct Case {
    const char* name;
    std::function<void()> prepare;
    unsigned downloadsPerUpdateMax;
    bool failed;
  };
  const Case cases[] = {
      {"all maps fetched",
       [this] {
         publishFeed(FeedTime, {{"a.map", "1"}});
       },
       0, false},
      {"nothing to do", [this] { publishFeed(FeedTime, {}); }, 0, false},
      {"maps held back by the limit",
       [this] {
         publishFeed(FeedTime, {{"a.map", "1"}, {"b.map", "1"}});
       },
       1, false},
      {"feed missing", [this] { server_.removeFile(FeedPath); }, 0, true},
      {"feed no XML", [this] { server_.setFile(FeedPath, "<html>maintenance"); }, 0, true},
      {"one map missing",
       [this] {
         publishFeed(FeedTime, {{"a.map", "1"}, {"b.map", "1"}});
         server_.removeFile("/maps/a.map");
       },
       0, true},
      {"one map no XML",
       [this] {
         publishFeed(FeedTime, {{"a.map", "1"}});
         server_.setFile("/maps/a.map", "<map><meta>");
       },
       0, true},
  };
  for (const Case& testCase : cases) {
    // Maps fetched in an earlier row would be up to date in a later one, which would then have
    // nothing to fetch and nothing to fail.
    std::filesystem::remove_all(work_.file("maps"));
    std::filesystem::create_directory(work_.file("maps"));
    testCase.prepare();
    auto updater = makeUpdater(60, 10, testCase.downloadsPerUpdateMax);
    // Before its first check an updater has nothing to report and answers false.
    EXPECT_FALSE(updater->isLastCheckFailed()) << testCase.name;
    nextCheck(updater.get());
    EXPECT_EQ(updater->isLastCheckFailed(), testCase.failed) << testCase.name;
    // An interval that has not passed runs no check and keeps the answer.
    checkAt(updater.get(), nextTime_ + 1000);
    EXPECT_EQ(updater->isLastCheckFailed(), testCase.failed) << testCase.name;
    // An empty feed gives the check nothing that could fail. In the row with the limit the cached
    // feed is walked first and the map held back arrives, which is no failure either.
    publishFeed(FeedTime, {});
    nextCheck(updater.get());
    EXPECT_FALSE(updater->isLastCheckFailed()) << testCase.name;
  }
}

TEST_F(FeedUpdaterTest, TheFirstCallChecksWhateverTheClockReads) {
  // A process started five seconds after boot: the clock is far below one
  // interval, yet the first call checks.
  publishFeed(FeedTime, {});
  for (unsigned frequency : {60u, 3600u}) {
    const std::string label = "frequency " + std::to_string(frequency);
    auto updater = makeUpdater(frequency, 10, 0);
    // Widened before multiplying, as in the test of the accepted frequencies, although the two
    // values here would also fit without it.
    const int64_t interval = static_cast<int64_t>(frequency) * 1000;
    EXPECT_EQ(checkAt(updater.get(), 5000), "Checking RSS feed... All maps up to date!\n") << label;
    EXPECT_EQ(updater->getMillisecondsToNextCheck(), interval + 1) << label;
    EXPECT_EQ(checkAt(updater.get(), 5000 + interval), "") << label;
    // The silent call at exactly one interval leaves the start of the interval alone. If it
    // restarted it, the answer would be a whole interval again and not 1.
    EXPECT_EQ(updater->getMillisecondsToNextCheck(), 1) << label;
    EXPECT_EQ(checkAt(updater.get(), 5001 + interval),
              "Checking RSS feed... All maps up to date!\n")
        << label;
    // Two requests for three calls: the one in the middle sent nothing.
    EXPECT_EQ(server_.takeRequests().size(), 2u) << label;
  }
}

// The characters come as references, so the feed is well-formed and the parser delivers the real
// character in the title. Printed as it is, the line feed of the first row would start a line that
// reads like the updater's own. The title is refused, and what is shown is escaped.
TEST_F(FeedUpdaterTest, TitlesWithControlCharactersArePassedOverAndShownEscaped) {
  struct Case {
    // The last two rows need a 1.1 declaration, since XML 1.0 does not allow these control
    // characters even as references. Without it the feed would fail as a whole and no title would
    // be judged.
    const char* declaration;
    std::string title;  // as written in the feed
    std::string shown;  // as the console shows it
  };
  const Case cases[] = {
      {"", "a&#10;Checking RSS feed... All maps up to date!",
       "a\\x0AChecking RSS feed... All maps up to date!"},
      {"", "a&#13;b.map", "a\\x0Db.map"},
      {"", "a&#9;b.map", "a\\x09b.map"},
      {"", "a&#127;b.map", "a\\x7Fb.map"},
      {"", "a&#x85;b.map", "a\\u0085b.map"},
      {"", "a&#x9B;2J.map", "a\\u009B2J.map"},
      {"<?xml version=\"1.1\"?>", "&#x1B;[2J.map", "\\x1B[2J.map"},
      {"<?xml version=\"1.1\"?>", "b&#x1;.map", "b\\x01.map"},
  };
  auto updater = makeUpdater(60, 10, 0);
  for (const Case& testCase : cases) {
    server_.setFile(FeedPath, std::string(testCase.declaration) + "<rss><channel>" +
                                  itemXml({testCase.title, "1"}) + "</channel></rss>");
    EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nNot downloading " + testCase.shown +
                                            ": title holds a control character\n")
        << testCase.title;
    EXPECT_EQ(server_.takeRequests().size(), 1u) << testCase.title;
    EXPECT_EQ(work_.listing("maps"), "") << testCase.title;
  }
}

TEST_F(FeedUpdaterTest, TitlesThatHideTheirDirectionArePassedOverAndShownEscaped) {
  // Each character as a reference in the feed and as the console shows it.
  const std::vector<std::pair<std::string, std::string>> characters = {
      {"&#x202A;", "\\u202A"}, {"&#x202B;", "\\u202B"}, {"&#x202C;", "\\u202C"},
      {"&#x202D;", "\\u202D"}, {"&#x202E;", "\\u202E"}, {"&#x2066;", "\\u2066"},
      {"&#x2067;", "\\u2067"}, {"&#x2068;", "\\u2068"}, {"&#x2069;", "\\u2069"},
      {"&#x2028;", "\\u2028"}, {"&#x2029;", "\\u2029"}, {"&#x200B;", "\\u200B"},
      {"&#x200C;", "\\u200C"}, {"&#x200D;", "\\u200D"}, {"&#x200E;", "\\u200E"},
      {"&#x200F;", "\\u200F"}, {"&#xFEFF;", "\\uFEFF"},
  };
  // One updater serves the whole table. None of the titles is held back for a later check, so the
  // feed is fetched anew for each row.
  auto updater = makeUpdater(60, 10, 0);
  for (const auto& [reference, shown] : characters) {
    // "evil<RLO>pam.exe" reads as "evilexe.map" on a terminal that honours it.
    server_.setFile(FeedPath, "<rss><channel>" + itemXml({"evil" + reference + "pam.exe", "1"}) +
                                  "</channel></rss>");
    // The escaped form stands where the character was, so the rest of the title is readable in its
    // true order. The reason differs from that for control characters.
    EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nNot downloading evil" + shown +
                                            "pam.exe: title holds a character that hides its "
                                            "direction\n")
        << reference;
    EXPECT_EQ(server_.takeRequests().size(), 1u) << reference;
    EXPECT_EQ(work_.listing("maps"), "") << reference;
  }
  // Their neighbours are letters like any other: the map is fetched.
  server_.setFile(FeedPath, "<rss><channel>" + itemXml({"a&#x2010;&#x202F;&#xFEFE;.map", "1"}) +
                                "</channel></rss>");
  // U+2010, U+202F and U+FEFE in UTF-8.
  const std::string neighbours = "a\xE2\x80\x90\xE2\x80\xAF\xEF\xBB\xBE.map";
  // The feed names these characters by reference while the server's path and the file name hold
  // their UTF-8 bytes, so the title is compared here in its decoded form.
  server_.setFile("/maps/" + neighbours, mapBody("a"));
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \nDownloading " + neighbours + "... Done\n");
  // The name is UTF-8 and has to be converted as such: on Windows a narrow path would be read in
  // another encoding and name a different file.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(mapPath(neighbours))));
}

TEST_F(FeedUpdaterTest, PassedOverItemsAreToldOncePerFetchedFeedAndNeverCalledUpToDate) {
  const std::string longLink = server_.url("/maps/" + std::string(240, 'l'));
  // Two items that are refused for different reasons, one for its title and one for its link. They
  // stand between two good maps, so the lines about them fall in the middle of the check.
  const std::string badItems = itemXml({"../up.map", "1"}) + "<item><title>far.map</title><link>" +
                               longLink + "</link><version>1</version></item>";
  server_.setFile(FeedPath, "<rss><channel><time>" + std::string(FeedTime) + "</time>" +
                                itemXml({"a.map", "1"}) + badItems + itemXml({"b.map", "1"}) +
                                "</channel></rss>");
  server_.setFile("/maps/a.map", mapBody("a.map"));
  server_.setFile("/maps/b.map", mapBody("b.map"));
  const std::string told =
      "Not downloading ../up.map: title names no file in the save folder\n"
      "Not downloading far.map: link too long\n";
  auto updater = makeUpdater(60, 10, 1);
  // The limit of 1 is spent on a.map, and b.map is the one counted as skipped. The refused items
  // come after the limit is reached and are still told, and they do not count as skipped.
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nDownloading a.map... Done\n" + told +
                                          "Skipped downloading of 1 maps\n");
  // b.map arrives by other means; the walk of the cached feed finds nothing
  // to fetch, but does not call the feed up to date, nor repeat the lines.
  writeFile(mapPath("b.map"), stampedMap("1"));
  // A short count takes the place of the two lines, which were already printed for this feed.
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... Maps not downloaded for their title, link or path: 2\n");
  EXPECT_EQ(server_.takeRequests(), (Requests{feedRequest(ZeroTimeOnWire), "/maps/a.map"}));
  // Each fetched feed tells them again.
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \n" + told);
  EXPECT_EQ(server_.takeRequests(), Requests{feedRequest(FeedTimeOnWire)});
  // A link too long for a map that is there and up to date is no matter.
  writeFile(mapPath("far.map"), stampedMap("1"));
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Not downloading ../up.map: title names no file in the save folder\n");
}

// Another run sharing the save folder installs the map while this one is
// downloading it (the map server writes it before it answers): just before
// the rename the map there is read again, and one at the version being
// installed or newer is left as it is.
TEST_F(FeedUpdaterTest, AMapAnotherRunMadeAsNewMeanwhileIsNeverTakenBack) {
  // The version offered is 23. What counts is the map found at the moment of the rename, not the
  // one at version 1 that was there when the download began. An older one or one without a version
  // is replaced, and one at 23 or above is kept.
  struct Case {
    const char* name;
    std::string meanwhile;  // what the other run put there
    const char* lineEnd;
    int stamp;  // afterwards
  };
  const Case cases[] = {
      {"newer", stampedMap("24"), "Already up to date\n", 24},
      {"as new", stampedMap("23"), "Already up to date\n", 23},
      {"older", stampedMap("22"), "Done\n", 23},
      {"unstamped", "<map><meta></meta><data>other</data></map>", "Done\n", 23},
  };
  for (const Case& testCase : cases) {
    writeFile(mapPath("m2.map"), stampedMap("1"));
    ScriptedServer other;
    // Both values are copied into the callback, which runs while the check is waiting for the
    // answer and writes the file before it returns a body. That fixes the order of events without
    // any waiting.
    const std::string path = mapPath("m2.map");
    const std::string meanwhile = testCase.meanwhile;
    other.readRequest().answer([path, meanwhile](const std::string&) {
      writeFile(path, meanwhile);
      const std::string body = mapBody("m2.map");
      return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
             body;
    });
    other.start();
    server_.setFile(FeedPath, "<rss><channel><item><title>m2.map</title><link>" +
                                  other.url("/m2.map") +
                                  "</link><version>23</version></item></channel></rss>");
    auto updater = makeUpdater(60, 10, 0);
    // The line begins with version 1, since it is printed before the download, and its end shows
    // which map was found at the rename.
    EXPECT_EQ(
        nextCheck(updater.get()),
        std::string("Checking RSS feed... \nUpdating m2.map from version 1 to version 23... ") +
            testCase.lineEnd)
        << testCase.name;
    other.finish();
    EXPECT_EQ(stampOf("m2.map"), testCase.stamp) << testCase.name;
    EXPECT_EQ(work_.listing("maps"), "m2.map\n") << testCase.name;
    // Giving way to another run is not a failure, so the check counts as a good one.
    EXPECT_FALSE(updater->isLastCheckFailed()) << testCase.name;
    // The next check finds the map up to date and fetches nothing.
    server_.takeRequests();
    if (testCase.stamp >= 23) {
      EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n")
          << testCase.name;
    }
  }
}

// The working folder removed under the running program: each check names it
// instead of failing to write there, and once a folder of that path is back
// the checks go on in it.
TEST_F(FeedUpdaterTest, ARemovedWorkingFolderIsNamedAndWorkedInOnceItIsBack) {
  publishFeed(FeedTime, {{"a.map", "1"}});
  const std::string folder = work_.file("run");
  std::filesystem::create_directory(folder);
  // Moves the process from the fixture's working folder into a folder of its own, which can be
  // removed without taking the save folder along. It ends with the test, before the fixture's
  // members.
  WorkingDirectory inside(folder);
  // As the updater names it: the folder's path as the system gives it.
  const std::string started = FileSystem::getCurrentFolder();
  auto updater = makeUpdater(60, 10, 0);
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nDownloading a.map... Done\n");
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  // Some systems refuse to remove a folder that a process works in. There the situation cannot
  // arise, and the test is skipped instead of failing.
  if (error || std::filesystem::exists(folder)) {
    GTEST_SKIP() << "the system keeps a working folder from being removed";
  }
  const std::string missing =
      "Checking RSS feed... Failed\nError downloading RSS feed: Working "
      "folder " +
      started + " no longer exists\n";
  EXPECT_EQ(nextCheck(updater.get()), missing);
  EXPECT_TRUE(updater->isLastCheckFailed());
  // Checked twice, so that the first failure does not leave the updater trying some other folder.
  EXPECT_EQ(nextCheck(updater.get()), missing);
  // A folder made anew has the same path but is another folder, and the process still stands in
  // the removed one. The updater has to enter the new one before it can write its feed there.
  std::filesystem::create_directory(folder);
  publishFeed(FeedTime, {{"a.map", "2"}});
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \nUpdating a.map from version 1 to version 2... Done\n");
  // Looked up by its full path, so this does not depend on where the process works now.
  EXPECT_TRUE(std::filesystem::exists(folder + "/autoupdate.xml"));
}

// A well-formed feed that passes one of the reader's bounds is refused for
// that bound, and the reason names it.
TEST_F(FeedUpdaterTest, AFeedPastABoundIsRefusedForThatBound) {
  const size_t ceiling = XmlParseBounds::StreamMemoryCeiling;
  std::string attributes;
  // 1001 attributes, one past the bound, with different names, as a repeated name would make the
  // feed ill-formed and give another reason.
  for (int i = 0; i < 1001; ++i) attributes += " a" + std::to_string(i) + "=\"\"";
  std::string references;
  // 30 references to a text of 20,000 characters expand to 600,000. The feed itself has a little
  // over 20,000 bytes, so 8 characters per byte and 256 Ki allow only about 424,000.
  for (int i = 0; i < 30; ++i) references += "&e;";
  const struct {
    std::string feed;
    const char* reason;
  } cases[] = {
      {"<rss><channel>" + deeplyNestedMap(1001) + "</channel></rss>",
       "Feed nests elements more than 1000 deep"},
      {"<rss><channel><item" + attributes + "/></channel></rss>",
       "Feed has an element with more than 1000 attributes"},
      {"<!DOCTYPE rss [<!ENTITY e \"" + std::string(20000, 'x') + "\">]><rss><channel><time>" +
           references + "</time></channel></rss>",
       "Feed expands to more text than 8 characters per byte and 256 Ki"},
      {"<rss a=\"" + std::string(ceiling / 2 + 1000, 'v') + "\"><channel/></rss>",
       "Feed needs more memory than its size allows a streamed read"},
      {"<rss><channel>", "Feed is not valid XML"},
  };
  // The same updater meets all the feeds in turn. A refused one leaves no maps held back, so the
  // next check fetches again and its reason belongs to the feed of its own row.
  auto updater = makeUpdater(60, 10, 0);
  for (const auto& testCase : cases) {
    server_.setFile(FeedPath, testCase.feed);
    EXPECT_EQ(nextCheck(updater.get()),
              std::string("Checking RSS feed... Failed\nError downloading RSS feed: ") +
                  testCase.reason + "\n")
        << testCase.reason;
    EXPECT_TRUE(updater->isLastCheckFailed()) << testCase.reason;
  }
}

// Two entries may share a title and differ in their link. The first link leads nowhere, as nothing
// is served at /maps/a.map, and the second is then tried within the same check. The failure is
// still printed, and the map ends up at the version of the entry that worked.
TEST_F(FeedUpdaterTest, ATitleListedTwiceIsTriedFromItsSecondLinkAfterTheFirstFails) {
  const std::string mirror = server_.url("/mirror/a.map");
  server_.setFile(FeedPath, "<rss><channel>" + itemXml({"a.map", "2"}) +
                                "<item><title>a.map</title><link>" + mirror +
                                "</link><version>2</version></item></channel></rss>");
  server_.setFile("/mirror/a.map", mapBody("a.map"));
  auto updater = makeUpdater(60, 10, 0);
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Downloading a.map... Failed\n"
            "Error downloading a.map: 404 - Not Found\n"
            "Downloading a.map... Done\n");
  // Both links are asked for, in the order of the feed, with a single feed request before them.
  EXPECT_EQ(server_.takeRequests(),
            (Requests{feedRequest(ZeroTimeOnWire), "/maps/a.map", "/mirror/a.map"}));
  EXPECT_EQ(stampOf("a.map"), 2);
}

}  // namespace
