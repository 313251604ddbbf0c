// One updater against servers that answer badly: for each kind of bad answer,
// to a map request and to the feed request, the good map on disk stays byte
// for byte as it was (or no map appears), no temporary file is left, the check
// goes on with the next map, and the next check works once the server does.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "net/TransferLimits.h"
#include "platform/Clock.h"
#include "support/clocks/LeapingClock.h"
#include "support/console/ConsoleCapture.h"
#include "support/content/FaultChecks.h"
#include "support/content/HostileXml.h"
#include "support/files/TempDir.h"
#include "support/files/WorkingDirectory.h"
#include "support/process/WineHost.h"
#include "support/servers/MapFeedServer.h"
#include "support/servers/ScriptedServer.h"
#include "updater/FeedUpdater.h"

namespace {

const std::string GoodMap = "<map><meta><version>1</version></meta><data>good</data></map>";
const std::string NewMap = "<map><meta></meta><data>new</data></map>";
const std::string Ok = "HTTP/1.0 200 OK\r\n";
const char NotAMap[] = "Downloaded file is not a map (not well-formed XML)";
const char NotAFeed[] = "Feed is not valid XML";

struct ServerFault {
  std::string name;
  // Null: nothing listens on the port.
  std::function<void(ScriptedServer&)> script;
  std::string mapReason;   // the map download's error text
  std::string feedReason;  // the feed's, when it differs
  bool stalls = false;     // runs with a short transfer time-out
  bool trickles = false;   // runs with a short progress window
};

ServerFault answer(const std::string& name, const std::string& bytes, const std::string& reason,
                   const std::string& feedReason = "") {
  return {name, [bytes](ScriptedServer& s) { s.readRequest().send(bytes); }, reason, feedReason};
}

std::vector<ServerFault> badServers() {
  return {
      {"refused", nullptr, "Failed to establish connection with server", ""},
      {"closes before the header", [](ScriptedServer& s) { s.readRequest(); },
       "Failed reading out response", ""},
      answer("closes inside the header", Ok + "Content-Le", "Failed reading out response"),
      answer("garbage header", "\x7f\x01garbage\r\n\r\n<map/>", "Parsing response failed"),
      answer("header without end", Ok + "X: " + std::string(4000, 'x'),
             "Failed reading out response"),
      answer("404", "HTTP/1.0 404 Not Found\r\n\r\nmissing", "404 - Not Found"),
      // Printed escaped: nothing the server says reaches the console raw.
      answer("controls in the reason",
             "HTTP/1.0 404 Not\x1b[2J\x7f\x9b\xc2\x85"
             "Found\r\n\r\nmissing",
             "404 - Not\\x1B[2J\\x7F\\x9B\\u0085Found"),
      answer("500", "HTTP/1.1 500 Internal Server Error\r\n\r\n<map/>",
             "500 - Internal Server Error"),
      {"reset inside the body",
       [](ScriptedServer& s) {
         s.readRequest().send(Ok + "Content-Length: 4000\r\n\r\n" + NewMap.substr(0, 20));
         s.pause(50).reset();
       },
       // Wine reports the reset as an orderly close; the short body still fails it.
       runsUnderWine() ? "File shorter than announced by server"
                       : "Connection lost while receiving file",
       ""},
      answer("body short of its Content-Length", Ok + "Content-Length: 4000\r\n\r\n" + NewMap,
             "File shorter than announced by server"),
      answer("gzip transfer coding", Ok + "Transfer-Encoding: gzip\r\n\r\n\x1f\x8b\x08",
             "Unsupported transfer coding: gzip"),
      answer("chunked answer cut short",
             Ok + "Transfer-Encoding: chunked\r\n\r\n10\r\n" + NewMap.substr(0, 16) + "\r\n",
             "Chunked answer cut short"),
      answer("chunked answer with a bad size",
             Ok + "Transfer-Encoding: chunked\r\n\r\n" + NewMap + "\r\n0\r\n\r\n",
             "Malformed chunked answer: bad chunk size"),
      answer("error page with 200", Ok + "\r\n<html><body>We are having a short maintenance</body>",
             NotAMap, NotAFeed),
      answer("empty body with 200", Ok + "\r\n", NotAMap, NotAFeed),
      answer("truncated body with 200", Ok + "\r\n" + NewMap.substr(0, NewMap.size() - 4), NotAMap,
             NotAFeed),
      answer("binary body with 200", Ok + "\r\n" + std::string("\x89PNG\r\n\x1a\n\0\0", 10),
             NotAMap, NotAFeed),
      {"stalls inside the header",
       [](ScriptedServer& s) { s.readRequest().send(Ok).waitForPeerClose(); },
       "Failed reading out response", "", true},
      {"stalls inside the body",
       [](ScriptedServer& s) {
         s.readRequest().send(Ok + "\r\n" + NewMap.substr(0, 10)).waitForPeerClose();
       },
       "No data received for 2 seconds", "", true},
      {"trickles the body",
       [](ScriptedServer& s) {
         s.readRequest().send(Ok + "\r\n");
         for (int i = 0; i < 60; ++i) s.send("b").pause(20);
       },
       "Transfer too slow", "", false, true},
      {"trickles the header",
       [](ScriptedServer& s) {
         s.readRequest();
         for (int i = 0; i < 60; ++i) s.send("H").pause(20);
       },
       "Transfer too slow", "", false, true},
  };
}

std::vector<ServerFault> hostileBodies() {
  return {
      // Well formed: a feed names the bound it passed.
      answer("entity bomb", Ok + "\r\n" + entityBombMap(), NotAMap,
             "Feed expands to more text than 8 characters per byte and 256 Ki"),
      answer("100,000 levels deep", Ok + "\r\n" + deeplyNestedMap(100000), NotAMap,
             "Feed nests elements more than 1000 deep"),
  };
}

// A file's content for comparison; a long one (a hostile body that replaced
// the map) is shown by its head and size only.
std::string shown(const std::string& content) {
  if (content.size() <= 200) return content;
  return content.substr(0, 200) + "... (" + std::to_string(content.size()) + " bytes)";
}

// A fresh working folder with its maps folder, an updater checking every
// minute and the feed server serving the good maps. Inside a check the clock
// runs with real time, or (`withRealTime` false) only as a server script's
// pauses move it: then a trickle is slow by its script alone, and a feed sent
// at once is never slow however busy the machine.
class Scene {
 public:
  explicit Scene(bool withRealTime = true) : clock_(withRealTime) {
    std::filesystem::create_directory(dir_.file("maps"));
    feedServer_.setFile("/maps/new", NewMap);
  }

  std::unique_ptr<FeedUpdater> makeUpdater(const std::string& feedUrl) {
    auto updater = std::make_unique<FeedUpdater>(60, 10, feedUrl.c_str(), dir_.file("maps").c_str(),
                                                 std::vector<const char*>{}, 0);
    updater->setConsole(&console_.console());
    updater->setClock(&clock_);
    return updater;
  }

  // One check: a minute and a millisecond pass at once.
  std::string check(FeedUpdater* updater) {
    clock_.leap(60001);
    updater->checkFeed();
    return console_.take();
  }

  // A feed offering a.xml at `link` and b.xml from the feed server, both version 2.
  std::string feed(const std::string& link) const {
    return "<rss><channel><time>t</time>" + feedItem("a.xml", link, 2) +
           feedItem("b.xml", feedServer_.url("/maps/new"), 2) + "</channel></rss>";
  }

  TempDir& dir() { return dir_; }
  MapFeedServer& feedServer() { return feedServer_; }

  // Makes the pauses of `server`'s script the time that passes in a check.
  void followPausesOf(ScriptedServer& server) {
    server.setPauseListener([this](int milliseconds) { clock_.leap(milliseconds); });
  }

 private:
  TempDir dir_;
  WorkingDirectory workingDirectory_{dir_.path()};
  MapFeedServer feedServer_;
  // A transfer's progress is measured in this clock's time.
  LeapingClock clock_;
  ConsoleCapture console_;
};

class ServerFaultTest : public ::testing::Test {
 protected:
  // The named limits shortened where the case needs it: a stall of two
  // seconds, or fewer than 1,024 bytes within a fifth of a second of the
  // script's time, ends a transfer. The stall limit holds for the good feed
  // and map of the same check too, so it leaves room for two busy cores.
  static TransferLimits limitsOf(const ServerFault& fault) {
    TransferLimits limits;
    if (fault.stalls) limits.transferMilliseconds = 2000;
    if (fault.trickles) {
      limits.progressWindowMilliseconds = 200;
      limits.progressMinimumBytes = 1024;
    }
    return limits;
  }

  // The fault answers the request for a.xml, which is on disk as GoodMap
  // (stamped 1) when `existing`, else missing.
  static void expectMapFaultIsContained(const ServerFault& fault, bool existing) {
    const std::string label = fault.name + (existing ? " (update)" : " (new map)");
    Scene scene(!fault.trickles);
    if (existing) scene.dir().write("maps/a.xml", GoodMap);
    ScriptedServer mapServer;
    if (fault.trickles) scene.followPausesOf(mapServer);
    std::string link = "http://127.0.0.1:" + std::to_string(findClosedPort()) + "/a.xml";
    if (fault.script) {
      fault.script(mapServer);
      mapServer.start();
      link = mapServer.url("/a.xml");
    }
    scene.feedServer().setFile("/feed", scene.feed(link));
    auto updater = scene.makeUpdater(scene.feedServer().url("/feed?k=1"));
    updater->setTransferLimits(limitsOf(fault));

    EXPECT_EQ(scene.check(updater.get()),
              std::string("Checking RSS feed... \n") +
                  (existing ? "Updating a.xml from version 1 to version 2... "
                            : "Downloading a.xml... ") +
                  "Failed\nError downloading a.xml: " + fault.mapReason +
                  "\nDownloading b.xml... Done\n")
        << label;
    mapServer.finish();
    if (existing) {
      EXPECT_EQ(shown(scene.dir().read("maps/a.xml")), GoodMap) << label;
    } else {
      EXPECT_FALSE(scene.dir().exists("maps/a.xml")) << label;
    }
    EXPECT_EQ(strayEntries(scene.dir().file("maps"), {"a.xml", "b.xml"}), std::set<std::string>{})
        << label;
    EXPECT_EQ(strayEntries(scene.dir().path(), {"maps", "autoupdate.xml"}), std::set<std::string>{})
        << label;

    // The same updater goes on once the map is served well, with the usual
    // limits: a loaded machine may take longer than the shortened ones.
    updater->setTransferLimits(TransferLimits());
    scene.feedServer().setFile("/feed", scene.feed(scene.feedServer().url("/maps/new")));
    EXPECT_EQ(scene.check(updater.get()),
              std::string("Checking RSS feed... \n") +
                  (existing ? "Updating a.xml from version 1 to version 2... "
                            : "Downloading a.xml... ") +
                  "Done\n")
        << label;
    EXPECT_EQ(FeedUpdater::readMapVersion(scene.dir().file("maps/a.xml").c_str()), 2) << label;
  }

  // The fault answers the feed request; a.xml is on disk as GoodMap.
  static void expectFeedFaultIsContained(const ServerFault& fault) {
    if (!fault.script) return;  // a refused feed: FeedUpdaterTest.FeedFailureMessages
    Scene scene(!fault.trickles);
    scene.dir().write("maps/a.xml", GoodMap);
    ScriptedServer feedServer;
    if (fault.trickles) scene.followPausesOf(feedServer);
    fault.script(feedServer);
    feedServer.start();
    auto updater = scene.makeUpdater(feedServer.url("/feed?k=1"));
    updater->setTransferLimits(limitsOf(fault));

    const std::string& reason = fault.feedReason.empty() ? fault.mapReason : fault.feedReason;
    EXPECT_EQ(scene.check(updater.get()),
              "Checking RSS feed... Failed\nError downloading RSS feed: " + reason + "\n")
        << fault.name;
    feedServer.finish();
    EXPECT_EQ(shown(scene.dir().read("maps/a.xml")), GoodMap) << fault.name;
    EXPECT_EQ(scene.dir().listing("maps"), "a.xml\n") << fault.name;
    EXPECT_EQ(strayEntries(scene.dir().path(), {"maps", "autoupdate.xml"}), std::set<std::string>{})
        << fault.name;

    // The same updater goes on once the feed is served well, with the usual
    // limits.
    updater->setTransferLimits(TransferLimits());
    feedServer.clear().readRequest().send(Ok + "\r\n" +
                                          scene.feed(scene.feedServer().url("/maps/new")));
    feedServer.start();
    EXPECT_EQ(scene.check(updater.get()),
              "Checking RSS feed... \n"
              "Updating a.xml from version 1 to version 2... Done\n"
              "Downloading b.xml... Done\n")
        << fault.name;
    feedServer.finish();
    EXPECT_EQ(FeedUpdater::readMapVersion(scene.dir().file("maps/a.xml").c_str()), 2) << fault.name;
  }
};

TEST_F(ServerFaultTest, ABadMapAnswerLeavesTheMapAndTheCheckGoesOn) {
  for (const ServerFault& fault : badServers()) {
    expectMapFaultIsContained(fault, true);
    expectMapFaultIsContained(fault, false);
  }
}

TEST_F(ServerFaultTest, ABadFeedAnswerFailsTheCheckAndTheNextOneWorks) {
  for (const ServerFault& fault : badServers()) expectFeedFaultIsContained(fault);
}

TEST_F(ServerFaultTest, AHostileMapIsRefusedQuickly) {
  for (const ServerFault& fault : hostileBodies()) {
    expectMapFaultIsContained(fault, true);
    expectMapFaultIsContained(fault, false);
  }
}

TEST_F(ServerFaultTest, AHostileFeedFailsTheCheck) {
  for (const ServerFault& fault : hostileBodies()) expectFeedFaultIsContained(fault);
}

// A hostile or broken file already on disk reads as unstamped and is replaced.
TEST_F(ServerFaultTest, AHostileMapOnDiskIsDownloadedAgain) {
  const std::pair<const char*, std::string> cases[] = {
      {"entity bomb", entityBombMap()},
      {"100,000 levels deep", deeplyNestedMap(100000)},
      {"truncated", GoodMap.substr(0, 30)},
      {"empty", ""},
  };
  for (const auto& [name, content] : cases) {
    Scene scene;
    scene.dir().write("maps/a.xml", content);
    scene.dir().write("maps/b.xml", GoodMap);
    scene.feedServer().setFile("/feed", scene.feed(scene.feedServer().url("/maps/new")));
    auto updater = scene.makeUpdater(scene.feedServer().url("/feed?k=1"));
    EXPECT_EQ(scene.check(updater.get()),
              "Checking RSS feed... \n"
              "Version info not found in a.xml, downloading again... Done\n"
              "Updating b.xml from version 1 to version 2... Done\n")
        << name;
    EXPECT_EQ(FeedUpdater::readMapVersion(scene.dir().file("maps/a.xml").c_str()), 2) << name;
    EXPECT_EQ(scene.check(updater.get()), "Checking RSS feed... All maps up to date!\n") << name;
  }
}

}  // namespace
