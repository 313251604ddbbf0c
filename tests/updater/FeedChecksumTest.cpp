// A check of a feed whose items carry sha256 and size: a map that differs is
// a failed download (the old map stays and the next fetched feed tries it
// again), a malformed value passes its item over, and an item without them
// behaves as ever.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "http/BodyCheck.h"
#include "platform/Clock.h"
#include "support/clocks/ManualClock.h"
#include "support/console/ConsoleCapture.h"
#include "support/content/Sha256Hex.h"
#include "support/files/TempDir.h"
#include "support/files/WorkingDirectory.h"
#include "support/servers/MapFeedServer.h"
#include "updater/FeedUpdater.h"

namespace {

// The body has no version element. The version read back from an installed map is the one of its
// feed item, so the file on disk differs from the bytes served.
std::string mapBody(const std::string& title) {
  return "<map><meta></meta><data>" + title + "</data></map>";
}

// One updater runs against a loopback server over several checks, as the retry of a failed map
// shows only in a later check. A test sets the served files, publishes a feed and compares the
// text that nextCheck returns.
class FeedChecksumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(work_.file("maps"));
    // The interval of 60 s matches the step in nextCheck. The feed URL ends in a question mark
    // because the request appends "&time=" without adding one.
    updater_ =
        std::make_unique<FeedUpdater>(60, 10, server_.url("/feed.xml?").c_str(),
                                      work_.file("maps").c_str(), std::vector<const char*>{}, 0);
    updater_->setConsole(&console_.console());
    updater_->setClock(&clock_);
  }

  // An item of map `title`, version 1, served at /maps/<title>; `checks` is
  // put into the item as it stands.
  std::string item(const std::string& title, const std::string& checks) {
    return "<item><title>" + title + "</title><link>" + server_.url("/maps/" + title) +
           "</link><version>1</version>" + checks + "</item>";
  }

  // Both values come from the same body, so passing another body than the one served gives an item
  // whose checks fail.
  std::string checksOf(const std::string& body) {
    return "<sha256>" + sha256Hex(body) + "</sha256><size>" + std::to_string(body.size()) +
           "</size>";
  }

  void publish(const std::string& items) {
    server_.setFile("/feed.xml", "<rss><channel><time>t</time>" + items + "</channel></rss>");
  }

  std::string nextCheck() {
    // 60001 ms is just more than the interval. With a smaller step the second check would not be
    // due and would print nothing.
    now_ += 60001;
    clock_.setMilliseconds(now_);
    updater_->checkFeed();
    return console_.take();
  }

  // The order of the members matters: workingDirectory_ is built from work_, and updater_ comes
  // last so that it is destroyed before the console and the clock it points to.
  TempDir work_;
  WorkingDirectory workingDirectory_{work_.path()};
  MapFeedServer server_;
  ManualClock clock_;
  ConsoleCapture console_;
  int64_t now_ = 0;
  std::unique_ptr<FeedUpdater> updater_;
};

TEST_F(FeedChecksumTest, AMapThatDiffersFromItsChecksIsAFailedDownload) {
  const std::string good = mapBody("good"), served = mapBody("served"), meant = mapBody("meant");
  for (const char* title : {"good.map", "plain.map"})
    server_.setFile("/maps/" + std::string(title), good);
  // The served body is 43 bytes long. hash.map has the wrong content, size.map is to have 44 bytes
  // but has 43, and longer.map is to have 43 but has 45.
  server_.setFile("/maps/hash.map", served);
  server_.setFile("/maps/size.map", served);
  server_.setFile("/maps/longer.map", served + "  ");
  const std::string meantHex = sha256Hex(meant), servedHex = sha256Hex(served);
  // An older version on disk makes this an update, and its text shows later whether a failed
  // download touched it.
  writeFile(work_.file("maps/hash.map"),
            "<map><meta><version>0</version></meta><data>old</data></map>");
  publish(item("good.map", checksOf(good)) + item("plain.map", "") +
          item("hash.map", "<sha256>" + meantHex + "</sha256>") +
          item("size.map", "<size>" + std::to_string(served.size() + 1) + "</size>") +
          item("longer.map", checksOf(served)) + item("badhash.map", "<sha256>abc</sha256>") +
          item("badsize.map", "<size>12 KiB</size>"));

  // A body announced as longer than expected fails on the announced length, 45 against 43. One
  // that is too short fails on the bytes received, 43 against 44. The maps after a failed one are
  // still handled, in feed order.
  EXPECT_EQ(
      nextCheck(),
      "Checking RSS feed... \n"
      "Downloading good.map... Done\n"
      "Downloading plain.map... Done\n"
      "Updating hash.map from version 0 to version 1... Failed\n"
      "Error downloading hash.map: SHA-256 mismatch: expected " +
          meantHex.substr(0, 12) + "..., received " + servedHex.substr(0, 12) +
          "...\n"
          "Downloading size.map... Failed\n"
          "Error downloading size.map: Size mismatch: expected " +
          std::to_string(served.size() + 1) + " bytes, received " + std::to_string(served.size()) +
          "\n"
          "Downloading longer.map... Failed\n"
          "Error downloading longer.map: Size mismatch: expected " +
          std::to_string(served.size()) + " bytes, announced " + std::to_string(served.size() + 2) +
          "\n"
          "Not downloading badhash.map: sha256 is not 64 hex digits\n"
          "Not downloading badsize.map: size is not a whole number of bytes\n");
  EXPECT_TRUE(updater_->isLastCheckFailed());
  // Neither a part of a failed map nor a temporary file stays in the save folder.
  EXPECT_EQ(work_.listing("maps"), "good.map\nhash.map\nplain.map\n");
  EXPECT_EQ(FeedUpdater::readMapVersion(work_.file("maps/good.map").c_str()), 1);
  EXPECT_EQ(readFile(work_.file("maps/hash.map")),
            "<map><meta><version>0</version></meta><data>old</data></map>");
  // The malformed values are found before a download starts, so the server sees no request for
  // these two maps.
  const std::vector<std::string> requests = server_.takeRequests();
  for (const char* never : {"/maps/badhash.map", "/maps/badsize.map"}) {
    EXPECT_EQ(std::count(requests.begin(), requests.end(), never), 0) << never;
  }

  // The host mends its files: the next fetched feed brings them.
  server_.setFile("/maps/hash.map", meant);
  // The extra space makes the body 44 bytes. An item with only a size accepts whatever content has
  // that length.
  server_.setFile("/maps/size.map", served + " ");
  server_.setFile("/maps/longer.map", served);
  // The failed maps were not recorded as version 1, so they are tried again. good.map and
  // plain.map are at version 1 now and are not mentioned, while the malformed items are told
  // again.
  EXPECT_EQ(nextCheck(),
            "Checking RSS feed... \n"
            "Updating hash.map from version 0 to version 1... Done\n"
            "Downloading size.map... Done\n"
            "Downloading longer.map... Done\n"
            "Not downloading badhash.map: sha256 is not 64 hex digits\n"
            "Not downloading badsize.map: size is not a whole number of bytes\n");
  EXPECT_EQ(FeedUpdater::readMapVersion(work_.file("maps/hash.map").c_str()), 1);
  EXPECT_NE(readFile(work_.file("maps/hash.map")).find("meant"), std::string::npos);
}

// The checks describe the map as served: an up-to-date map is not fetched
// to compare, and its malformed values are not told (only a download needs them).
TEST_F(FeedChecksumTest, AnUpToDateMapIsNeitherFetchedNorJudgedByItsChecks) {
  writeFile(work_.file("maps/a.map"), "<map><meta><version>1</version></meta></map>");
  // The item's version equals the one on disk, so its checks are not looked at, although both are
  // malformed.
  publish(item("a.map", "<sha256>zz</sha256><size>-1</size>"));
  EXPECT_EQ(nextCheck(), "Checking RSS feed... All maps up to date!\n");
  // The one request is for the feed itself.
  EXPECT_EQ(server_.takeRequests().size(), 1u);
}

}  // namespace
