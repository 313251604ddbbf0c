#pragma once

// The fixture of the FeedUpdater tests (FeedUpdater*Test.cpp, one file per
// behaviour): a working folder, a loopback map server, a clock and a console
// of the test's own, and the feed and map texts they share.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "support/clocks/ManualClock.h"
#include "support/console/ConsoleCapture.h"
#include "support/files/TempDir.h"
#include "support/files/WorkingDirectory.h"
#include "support/servers/MapFeedServer.h"
#include "updater/FeedUpdater.h"

const char FeedPath[] = "/feed.php";
const char ZeroTimeOnWire[] = "00-00-00%2000:00:00";
const char FeedTime[] = "12-05-01 10:00:00";
const char FeedTimeOnWire[] = "12-05-01%2010:00:00";

struct Item {
  std::string title;
  const char* version;  // null: no version element
};

inline std::string mapBody(const std::string& title) {
  return "<map><meta></meta><data>" + title + "</data></map>";
}

inline std::string stampedMap(const std::string& version) {
  return "<map><meta><version>" + version + "</version></meta><data>local</data></map>";
}

// Checks run in a fresh working directory (the feed is cached there as
// autoupdate.xml) with the maps in its folder "maps", a loopback server, a
// clock of their own and the console captured.
class FeedUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(work_.file("maps")); }

  std::unique_ptr<FeedUpdater> makeUpdater(unsigned frequency, unsigned fullCheckFrequency,
                                           unsigned downloadsPerUpdateMax,
                                           const std::vector<const char*>& ignoreList = {}) {
    return makeUpdater(frequency, fullCheckFrequency, downloadsPerUpdateMax, ignoreList,
                       server_.url(std::string(FeedPath) + "?key=k1"), work_.file("maps"));
  }

  std::unique_ptr<FeedUpdater> makeUpdater(unsigned frequency, unsigned fullCheckFrequency,
                                           unsigned downloadsPerUpdateMax,
                                           const std::vector<const char*>& ignoreList,
                                           const std::string& feedUrl,
                                           const std::string& savePath) {
    auto updater =
        std::make_unique<FeedUpdater>(frequency, fullCheckFrequency, feedUrl.c_str(),
                                      savePath.c_str(), ignoreList, downloadsPerUpdateMax);
    updater->setConsole(&console_.console());
    updater->setClock(&clock_);
    return updater;
  }

  // The console output of one checkFeed call at clock reading `now`.
  std::string checkAt(FeedUpdater* updater, int64_t now) {
    clock_.setMilliseconds(now);
    updater->checkFeed();
    return console_.take();
  }

  // Checks one minute and a millisecond after the previous one (frequency 60).
  std::string nextCheck(FeedUpdater* updater) {
    nextTime_ += 60001;
    return checkAt(updater, nextTime_);
  }

  std::string feedRequest(const std::string& time) const {
    return std::string(FeedPath) + "?key=k1&time=" + time;
  }

  std::string itemXml(const Item& item) {
    std::string xml = "<item><title>" + item.title + "</title><author>a</author>" +
                      "<description>d</description><link>" + server_.url("/maps/" + item.title) +
                      "</link>";
    if (item.version != nullptr) xml += std::string("<version>") + item.version + "</version>";
    return xml + "</item>";
  }

  // Publishes a feed of `items`, each map served at /maps/<title>.
  void publishFeed(const char* time, const std::vector<Item>& items) {
    std::string xml = "<rss version=\"2.0\"><channel><title>Maps</title>";
    if (time != nullptr) xml += std::string("<time>") + time + "</time>";
    for (const Item& item : items) {
      xml += itemXml(item);
      server_.setFile("/maps/" + item.title, mapBody(item.title));
    }
    server_.setFile(FeedPath, xml + "</channel></rss>");
  }

  std::string mapPath(const std::string& title) const { return work_.file("maps/" + title); }
  int stampOf(const std::string& title) const {
    return FeedUpdater::readMapVersion(mapPath(title).c_str());
  }

  TempDir work_;
  WorkingDirectory workingDirectory_{work_.path()};
  MapFeedServer server_;
  ManualClock clock_;
  ConsoleCapture console_;
  int64_t nextTime_ = 0;
};

using Requests = std::vector<std::string>;
