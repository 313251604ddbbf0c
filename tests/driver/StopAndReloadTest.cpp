// Stop and reload requests as the loop meets them: a download cut short, a
// stop while sleeping, settings read again. A fake clock moves time; the
// loopback servers stand for the feed host.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "driver/ConfigurationCheck.h"
#include "driver/MainLoop.h"
#include "driver/Settings.h"
#include "driver/SettingsReload.h"
#include "platform/Console.h"
#include "platform/ProcessSignals.h"
#include "support/clocks/ManualClock.h"
#include "support/console/ConsoleCapture.h"
#include "support/files/TempDir.h"
#include "support/files/WorkingDirectory.h"
#include "support/servers/MapFeedServer.h"
#include "support/servers/ScriptedServer.h"

namespace {

// Each sleep first runs what the test put in for it, then moves time.
class ScriptedClock : public ManualClock {
 public:
  void sleep(unsigned milliseconds) override {
    ++sleeps_;
    if (onSleep_) onSleep_(sleeps_);
    ManualClock::sleep(milliseconds);
  }
  std::function<void(int)> onSleep_;
  int sleeps_ = 0;
};

class StopAndReloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.setMilliseconds(500000);
    ASSERT_TRUE(ProcessSignals::install(false));
    ProcessSignals::clear();
    std::filesystem::create_directory(dir_.file("maps"));
    settings_.frequency = 60;
    std::strcpy(settings_.savePath, "maps");
  }
  void TearDown() override { ProcessSignals::clear(); }

  void useFeed(const std::string& url) { std::strcpy(settings_.feedUrl, url.c_str()); }

  std::string feedOf(const std::string& title, const std::string& link, int version) {
    return "<rss><channel><time>t</time><item><title>" + title + "</title><link>" + link +
           "</link><version>" + std::to_string(version) + "</version></item></channel></rss>";
  }

  TempDir dir_;
  WorkingDirectory workingDirectory_{dir_.path()};
  ScriptedClock clock_;
  // No key can be read: the loop sleeps until the next check is due.
  ConsoleCapture console_{ConsoleJournal::NotJournal, KeyInput::NoTerminal};
  Settings settings_;
  MapFeedServer feed_;
};

const char OldMap[] = "<map><meta><version>1</version></meta><data>old</data></map>";

// The stop comes while the map's body is arriving and the server holds the
// rest back: the download ends at once, not at the transfer time-out, its
// temporary file goes, the old map stays, and the open line is ended.
TEST_F(StopAndReloadTest, AStopEndsARunningDownloadAndLeavesNoTemporaryFile) {
  ScriptedServer map;
  map.readRequest()
      .send("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n<map><meta></meta><data>")
      .answer([](const std::string&) {
        ProcessSignals::requestStop();
        return std::string();
      })
      .waitForPeerClose();
  map.start();
  writeFile(dir_.file("maps/a.map"), OldMap);
  feed_.setFile("/feed", feedOf("a.map", map.url("/a.map"), 2));
  useFeed(feed_.url("/feed?x=1"));

  EXPECT_EQ(MainLoop::run(console_.console(), settings_, nullptr, {}, &clock_), 0);
  map.finish();
  EXPECT_EQ(console_.take(),
            "Checking RSS feed... \nUpdating a.map from version 1 to version 2... Stopped\n");
  // The client may go before it read all that came (a reset, not a close).
  ASSERT_EQ(map.connections().size(), 1u);
  EXPECT_EQ(readFile(dir_.file("maps/a.map")), OldMap);
  EXPECT_EQ(dir_.listing("maps"), "a.map\n");
  EXPECT_EQ(dir_.listing(), "autoupdate.xml\nmaps\n");
  EXPECT_EQ(clock_.sleeps_, 0);
}

// A stop while the feed itself is coming: no failure is told.
TEST_F(StopAndReloadTest, AStopDuringTheFeedDownloadIsNoFailedCheck) {
  ScriptedServer feed;
  feed.readRequest()
      .send("HTTP/1.0 200 OK\r\n\r\n<rss><channel>")
      .answer([](const std::string&) {
        ProcessSignals::requestStop();
        return std::string();
      })
      .waitForPeerClose();
  feed.start();
  useFeed(feed.url("/feed?x=1"));
  settings_.frequency = 0;
  settings_.strictExit = true;
  EXPECT_EQ(MainLoop::run(console_.console(), settings_, nullptr, {}, &clock_), 0);
  feed.finish();
  EXPECT_EQ(console_.take(), "Checking RSS feed... Stopped\n");
  EXPECT_EQ(dir_.listing(), "maps\n");
}

// Between checks nothing is open: the loop ends without a word.
TEST_F(StopAndReloadTest, AStopWhileSleepingEndsTheLoopCleanly) {
  feed_.setFile("/feed", "<rss><channel><time>t</time></channel></rss>");
  useFeed(feed_.url("/feed?x=1"));
  clock_.onSleep_ = [](int) { ProcessSignals::requestStop(); };
  EXPECT_EQ(MainLoop::run(console_.console(), settings_, nullptr, {}, &clock_), 0);
  EXPECT_EQ(console_.take(), "Checking RSS feed... All maps up to date!\n");
  EXPECT_EQ(clock_.sleeps_, 1);
}

// New settings apply from the next check, which runs at once; a file that
// fails its check is not taken and the settings in force go on.
TEST_F(StopAndReloadTest, AReloadAppliesGoodSettingsAndKeepsThoseInForceForBadOnes) {
  const std::string empty = "<rss><channel><time>t</time></channel></rss>";
  feed_.setFile("/first", empty);
  feed_.setFile("/second", empty);
  auto config = [&](const std::string& feed) {
    return "<config><url>" + feed_.url(feed) +
           "</url><savepath>maps</savepath><frequency>60</frequency></config>";
  };
  const std::string path = dir_.file("config.xml");
  writeFile(path, config("/first?x=1"));
  std::vector<ConfigurationCheck::Problem> problems;
  ASSERT_TRUE(ConfigurationCheck::check("", path, settings_, problems));
  console_.take();

  SettingsReload reload(console_.console(), "", path);
  MainLoop::Hooks hooks;
  hooks.reload = [&reload] { return reload.take(false, ""); };
  clock_.onSleep_ = [&](int sleep) {
    if (sleep == 1) writeFile(path, config("/second?x=1"));
    if (sleep == 2) writeFile(path, "<config><url>" + feed_.url("/third") + "</ur></config>");
    if (sleep <= 2) ProcessSignals::requestReload();
    if (sleep == 3) ProcessSignals::requestStop();
  };
  EXPECT_EQ(MainLoop::run(console_.console(), settings_, nullptr, hooks, &clock_), 0);

  EXPECT_EQ(feed_.takeRequests(), (std::vector<std::string>{"/first?x=1&time=00-00-00%2000:00:00",
                                                            "/second?x=1&time=00-00-00%2000:00:00",
                                                            "/second?x=1&time=t"}));
  const std::string output = console_.take();
  EXPECT_NE(output.find("Settings reloaded from " + path +
                        "\nKorvel Tessaly 1.1\n######\nFeed: " + feed_.url("/second?x=1") + "\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("Settings not reloaded, those in force stay: " + path +
                        ": line 1: not well-formed XML ("),
            std::string::npos)
      << output;
}

// A reload that is not asked for reads nothing.
TEST_F(StopAndReloadTest, NoReloadWithoutARequest) {
  SettingsReload reload(console_.console(), "", dir_.file("config.xml"));
  EXPECT_EQ(reload.take(false, ""), nullptr);
  EXPECT_EQ(console_.take(), "");
}

#ifndef _WIN32
// The real signals reach the flags: SIGHUP asks for a reload without a
// terminal and for a stop with one; SIGTERM and SIGINT ask for a stop.
TEST_F(StopAndReloadTest, SignalsSetTheRequests) {
  ASSERT_TRUE(ProcessSignals::install(false));
  ASSERT_EQ(kill(getpid(), SIGHUP), 0);
  EXPECT_TRUE(ProcessSignals::takeReloadRequest());
  EXPECT_FALSE(ProcessSignals::takeReloadRequest());
  EXPECT_FALSE(ProcessSignals::isStopRequested());
  for (int number : {SIGTERM, SIGINT}) {
    ProcessSignals::clear();
    ASSERT_EQ(kill(getpid(), number), 0);
    EXPECT_TRUE(ProcessSignals::isStopRequested()) << number;
  }
  ProcessSignals::clear();
  ASSERT_TRUE(ProcessSignals::install(true));
  ASSERT_EQ(kill(getpid(), SIGHUP), 0);
  EXPECT_TRUE(ProcessSignals::isStopRequested());
  EXPECT_FALSE(ProcessSignals::takeReloadRequest());
  ProcessSignals::install(false);
}
#endif

}  // namespace
