// Which maps a check downloads, stamps, defers and retries, and what it reports.

#include "updater/FeedUpdaterTestFixture.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/servers/ScriptedServer.h"

namespace {

// Sets up maps that stand in different ways to their feed entries, runs one check that brings the
// outdated ones up to date, and then a second that must find nothing to do.
TEST_F(FeedUpdaterTest, DownloadsStampsAndReportsEachKindOfOutdatedMap) {
  // With a null version a map is fetched only when it is not there: kept.xml stays at its stamp of
  // 0, while fresh.xml is downloaded and then reads as 0.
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
  // A stamp above the listed one, 6 against 4, is left alone; the check does not take a map back
  // to an older version.
  writeFile(mapPath("newer.xml"), stampedMap("6"));
  // A stamp that is no number reads as 0, so this map is updated "from version 0".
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
  // Maps that need nothing must not cause a request at all, so same.xml, newer.xml and kept.xml do
  // not appear. The order is that of the feed, and the space in a title travels as %20.
  EXPECT_EQ(server_.takeRequests(), (Requests{feedRequest(ZeroTimeOnWire), "/maps/new.xml",
                                              "/maps/old.xml", "/maps/bare.xml", "/maps/text.xml",
                                              "/maps/Big%20Map.xml", "/maps/fresh.xml"}));
  const std::pair<const char*, int> stamps[] = {
      {"new.xml", 3},  {"old.xml", 5},  {"bare.xml", 4},  {"same.xml", 4},   {"newer.xml", 6},
      {"text.xml", 2}, {"kept.xml", 0}, {"fresh.xml", 0}, {"Big Map.xml", 1}};
  for (const auto& stamp : stamps) EXPECT_EQ(stampOf(stamp.first), stamp.second) << stamp.first;
  // The stamp would be 4 after a new download too; only the whole text shows that the file was not
  // touched.
  EXPECT_EQ(readFile(mapPath("same.xml")), stampedMap("4"));

  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
  // The second request carries the time of the feed received before, no longer the zero time, and
  // no map is fetched.
  EXPECT_EQ(server_.takeRequests(), Requests{feedRequest(FeedTimeOnWire)});
}

// Five maps with a limit of 2 take three checks: 2, 2 and 1. Until the last deferred map is in,
// the cached feed is used and the server is not asked for a new one.
TEST_F(FeedUpdaterTest, DefersMapsOverTheLimitAndWalksTheCachedFeedAgain) {
  publishFeed(FeedTime,
              {{"a.xml", "1"}, {"b.xml", "1"}, {"c.xml", "1"}, {"d.xml", "1"}, {"e.xml", "1"}});
  // The third number is the limit; tests that pass 0 get every outdated map in one check.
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
  EXPECT_EQ(server_.takeRequests(), (Requests{"/maps/c.xml", "/maps/d.xml"}));

  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Downloading e.xml... Done\n");
  EXPECT_EQ(server_.takeRequests(), Requests{"/maps/e.xml"});

  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Downloading f.xml... Done\n");
  // f.xml has been on the server since before the second check but is found only here, at the
  // fourth, and the request still carries the time of the first feed.
  EXPECT_EQ(server_.takeRequests(), (Requests{feedRequest(FeedTimeOnWire), "/maps/f.xml"}));
  for (const char* title : {"a.xml", "b.xml", "c.xml", "d.xml", "e.xml", "f.xml"}) {
    EXPECT_EQ(stampOf(title), 1) << title;
  }
}

TEST_F(FeedUpdaterTest, IgnoresListedMapsInAnyLetterCase) {
  publishFeed(FeedTime,
              {{"dust.XML", "1"}, {"ARENA.xml", "1"}, {"Dust.xml2", "1"}, {"my arena.xml", "1"}});
  // Ignored maps do not use up the limit of 1: of four titles two are ignored, one is downloaded
  // and one deferred. Whole titles are compared, so Dust.xml2 and my arena.xml are not ignored.
  auto updater = makeUpdater(60, 10, 1, {"Dust.xml", "arena.xml"});

  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Downloading Dust.xml2... Done\n"
            "Skipped downloading of 1 maps\n");
  EXPECT_EQ(server_.takeRequests(), (Requests{feedRequest(ZeroTimeOnWire), "/maps/Dust.xml2"}));
  EXPECT_EQ(work_.listing(), "autoupdate.xml\nmaps\n");
  EXPECT_FALSE(work_.exists("maps/dust.XML"));
  EXPECT_FALSE(work_.exists("maps/ARENA.xml"));
}

TEST_F(FeedUpdaterTest, FailedMapIsNotStampedAndIsTriedAgain) {
  publishFeed(FeedTime, {{"gone.xml", "2"}, {"old.xml", "2"}, {"ok.xml", "2"}});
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
  // The page that comes with a 404 must not end up as a map.
  EXPECT_FALSE(work_.exists("maps/gone.xml"));
  EXPECT_EQ(readFile(mapPath("old.xml")), stampedMap("1"));
  EXPECT_EQ(work_.listing(), "autoupdate.xml\nmaps\n");

  server_.setFile("/maps/gone.xml", mapBody("gone.xml"));
  server_.setFile("/maps/old.xml", mapBody("old.xml"));
  // Empties the record, so that the comparison below sees only the requests of the second check.
  server_.takeRequests();
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \n"
            "Downloading gone.xml... Done\n"
            "Updating old.xml from version 1 to version 2... Done\n");
  // With no maps deferred the second check asks for the feed again, then for the two failed maps;
  // ok.xml has its stamp and is not requested.
  EXPECT_EQ(server_.takeRequests(),
            (Requests{feedRequest(FeedTimeOnWire), "/maps/gone.xml", "/maps/old.xml"}));
  EXPECT_EQ(stampOf("gone.xml"), 2);
  EXPECT_EQ(stampOf("old.xml"), 2);
}

// Between the checks one map is edited, one removed and one left alone, so a stamp remembered from
// the first check must not be used for a file that has changed since.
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
  // The third check must see the stamps just written and not those found in the second.
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
  EXPECT_EQ(readFile(mapPath("kept.xml")), stampedMap("3"));
  for (const char* title : {"edited.xml", "removed.xml", "kept.xml"}) {
    EXPECT_EQ(stampOf(title), 3) << title;
  }
}

// An answer to a later time lists only what changed, so the stamps of the
// maps it leaves out stay remembered; a full feed drops those it no longer lists.
TEST_F(FeedUpdaterTest, OnlyAFullFeedForgetsTheStampsOfMapsItDoesNotList) {
  for (const char* title : {"a.xml", "b.xml"}) writeFile(mapPath(title), stampedMap("3"));
  // A new updater asks with the zero time, and with 3 as the second number the third check does so
  // again. The second check asks with the feed's time, so the three answers are full, partial and
  // full.
  auto updater = makeUpdater(60, 3, 0);
  publishFeed(FeedTime, {{"a.xml", "3"}, {"b.xml", "3"}});
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
  EXPECT_EQ(updater->getRememberedStampCount(), 2u) << "full feed listing both";

  publishFeed(FeedTime, {{"a.xml", "3"}});
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
  EXPECT_EQ(updater->getRememberedStampCount(), 2u) << "later time, b.xml not listed";
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
  // No map was due in this check, so the last request is the one for the feed.
  EXPECT_EQ(server_.takeRequests().back(), feedRequest(ZeroTimeOnWire));
  EXPECT_EQ(updater->getRememberedStampCount(), 1u) << "full feed without b.xml";
}

// The report of a check counts what it did, for the status line and the
// monitoring file: maps updated, failed and held back, and the body bytes.
TEST_F(FeedUpdaterTest, TheReportCountsWhatTheCheckDid) {
  publishFeed(FeedTime, {{"a.map", "1"}, {"b.map", "1"}, {"c.map", "1"}, {"d.map", "1"}});
  server_.removeFile("/maps/b.map");
  // A failed download uses up the limit like a successful one: a.map and b.map take the two
  // places, so c.map and d.map are deferred.
  auto updater = makeUpdater(60, 10, 2);
  EXPECT_EQ(updater->getLastReport().number, 0u);
  nextCheck(updater.get());
  CheckReport report = updater->getLastReport();
  EXPECT_EQ(report.number, 1u);
  EXPECT_TRUE(report.failed);
  EXPECT_FALSE(report.stopped);
  EXPECT_EQ(report.mapsUpdated, 1u);
  EXPECT_EQ(report.mapsFailed, 1u);
  EXPECT_EQ(report.mapsDeferred, 2u);
  EXPECT_EQ(report.firstFailure, "b.map: 404 - Not Found");
  // The cached feed is as long as the body that was received, so its size stands for the feed's
  // share of the bytes.
  const uint64_t feedBytes = readFile(work_.file("autoupdate.xml")).size();
  // The 404 page's body is not read.
  EXPECT_EQ(report.bytesFetched, feedBytes + mapBody("a.map").size());

  // The cached feed is walked again for the deferred maps: no feed bytes.
  nextCheck(updater.get());
  report = updater->getLastReport();
  EXPECT_EQ(report.number, 2u);
  // b.map is still not on the server, but a walk over the cached feed does not try it again, so
  // this check has no failure.
  EXPECT_FALSE(report.failed);
  EXPECT_EQ(report.mapsUpdated, 2u);
  EXPECT_EQ(report.mapsDeferred, 0u);
  EXPECT_EQ(report.firstFailure, "");
  EXPECT_EQ(report.bytesFetched, mapBody("c.map").size() + mapBody("d.map").size());

  server_.removeFile(FeedPath);
  nextCheck(updater.get());
  report = updater->getLastReport();
  EXPECT_TRUE(report.failed);
  // A failed feed is reported without a map's name in front.
  EXPECT_EQ(report.firstFailure, "404 - Not Found");
}

TEST_F(FeedUpdaterTest, AMapThatAlwaysFailsCannotHoldTheLimitForEver) {
  publishFeed(FeedTime,
              {{"a.map", "1"}, {"b.map", "1"}, {"c.map", "1"}, {"d.map", "1"}, {"e.map", "1"}});
  server_.removeFile("/maps/a.map");
  // If the failed map were tried first on every walk, it would take the only place each time and
  // b.map to e.map would never come.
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
    // For b.map, index 0, three maps are left; for e.map, index 3, none, and the line about
    // skipped maps is then absent.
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

TEST_F(FeedUpdaterTest, ACheckWithOnlyAFailedMapLeftDoesNotSayAllIsUpToDate) {
  publishFeed(FeedTime, {{"a.map", "1"}, {"b.map", "1"}});
  server_.removeFile("/maps/a.map");
  auto updater = makeUpdater(60, 10, 1);
  nextCheck(updater.get());
  // b.map arrives by other means before the cached feed is walked again.
  writeFile(mapPath("b.map"), stampedMap("1"));
  // a.map failed and is not tried from the cached feed, and b.map is now current, so nothing is
  // downloaded; the line counts the one failed map that waits.
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... Failed maps wait for the next feed download: 1\n");
  // Holds the requests of both checks, so the second made none.
  EXPECT_EQ(server_.takeRequests(), (Requests{feedRequest(ZeroTimeOnWire), "/maps/a.map"}));
  server_.setFile("/maps/a.map", mapBody("a.map"));
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nDownloading a.map... Done\n");
  EXPECT_EQ(server_.takeRequests(), (Requests{feedRequest(FeedTimeOnWire), "/maps/a.map"}));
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
  // A map held back by the limit does not count as a failure, while one failed map next to a good
  // one does.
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
    // Each case starts with an empty maps folder; a map installed by an earlier case would be up
    // to date and not be fetched.
    std::filesystem::remove_all(work_.file("maps"));
    std::filesystem::create_directory(work_.file("maps"));
    testCase.prepare();
    auto updater = makeUpdater(60, 10, testCase.downloadsPerUpdateMax);
    EXPECT_FALSE(updater->isLastCheckFailed()) << testCase.name;
    nextCheck(updater.get());
    EXPECT_EQ(updater->isLastCheckFailed(), testCase.failed) << testCase.name;
    // An interval that has not passed runs no check and keeps the answer.
    checkAt(updater.get(), nextTime_ + 1000);
    EXPECT_EQ(updater->isLastCheckFailed(), testCase.failed) << testCase.name;
    // The next check must succeed, so the server gets a good feed again, which also replaces the
    // one that a case removed or broke.
    publishFeed(FeedTime, {});
    nextCheck(updater.get());
    EXPECT_FALSE(updater->isLastCheckFailed()) << testCase.name;
  }
}

// Another run sharing the save folder installs the map while this one is
// downloading it (the map server writes it before it answers): just before
// the rename the map there is read again, and one at the version being
// installed or newer is left as it is.
TEST_F(FeedUpdaterTest, AMapAnotherRunMadeAsNewMeanwhileIsNeverTakenBack) {
  struct Case {
    const char* name;
    std::string meanwhile;  // what the other run put there
    const char* lineEnd;
    int stamp;  // afterwards
  };
  // The feed offers 23. What the other run put there stays at 24 and 23 and is replaced at 22 or
  // with no stamp, so the last column is never below 23.
  const Case cases[] = {
      {"newer", stampedMap("24"), "Already up to date\n", 24},
      {"as new", stampedMap("23"), "Already up to date\n", 23},
      {"older", stampedMap("22"), "Done\n", 23},
      {"unstamped", "<map><meta></meta><data>other</data></map>", "Done\n", 23},
  };
  for (const Case& testCase : cases) {
    writeFile(mapPath("m2.map"), stampedMap("1"));
    // The map comes from a server of its own, because the file has to change after the check has
    // read version 1 and before the download is complete.
    ScriptedServer other;
    const std::string path = mapPath("m2.map");
    const std::string meanwhile = testCase.meanwhile;
    // The answer is given while the test is inside nextCheck, so it holds its own copies of the
    // path and the text.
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
    EXPECT_EQ(
        nextCheck(updater.get()),
        std::string("Checking RSS feed... \nUpdating m2.map from version 1 to version 23... ") +
            testCase.lineEnd)
        << testCase.name;
    other.finish();
    EXPECT_EQ(stampOf("m2.map"), testCase.stamp) << testCase.name;
    EXPECT_EQ(work_.listing("maps"), "m2.map\n") << testCase.name;
    EXPECT_FALSE(updater->isLastCheckFailed()) << testCase.name;
    // The next check finds the map up to date and fetches nothing.
    server_.takeRequests();
    if (testCase.stamp >= 23) {
      EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n")
          << testCase.name;
    }
  }
}

TEST_F(FeedUpdaterTest, ATitleListedTwiceIsTriedFromItsSecondLinkAfterTheFirstFails) {
  const std::string mirror = server_.url("/mirror/a.map");
  // Setting the feed as text puts up no body at /maps/a.map, so the first link answers 404. Both
  // entries have version 2, and the second is tried in the same check.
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
  EXPECT_EQ(server_.takeRequests(),
            (Requests{feedRequest(ZeroTimeOnWire), "/maps/a.map", "/mirror/a.map"}));
  EXPECT_EQ(stampOf("a.map"), 2);
}

}  // namespace
