// The real binary, one check each (frequency 0), on a disk that fails it in
// the ways that need no privileges: a file size limit standing in for a full
// disk, a folder where a file should be, a read-only map. A good map stays
// byte for byte as it was, no temporary file is left, the check goes on with
// the next map, and the next run works once the fault is gone.

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/content/FaultChecks.h"
#include "support/files/OrdinaryUser.h"
#include "support/files/Symlinks.h"
#include "support/files/TempDir.h"
#include "support/process/ProcessRunner.h"
#include "support/servers/MapFeedServer.h"
#include "support/servers/ScriptedServer.h"

namespace {

const std::string GoodMap = "<map><meta><version>1</version></meta><data>good</data></map>";
const char WriteFailed[] = "Failed writing destination file";
const char StampFailed[] = "Failed writing destination file";

// A map body of about `bytes` bytes, compact: its stamped copy, laid out
// again by the writer, is more than half as large again.
std::string compactMap(size_t bytes) {
  std::string map = "<map><meta></meta><d>";
  while (map.size() + 10 < bytes) map += "<e/>";
  return map + "</d></map>";
}

std::string stampOf(const std::string& content) {
  size_t open = content.find("<version>");
  if (open == std::string::npos) return "none";
  size_t close = content.find("</version>", open);
  return content.substr(open + 9, close - open - 9);
}

// What one run printed from its check on.
std::string checkOutput(const ProcessResult& result) {
  size_t start = result.output.find("Checking RSS feed... ");
  return start == std::string::npos ? result.output : result.output.substr(start);
}

const std::string UpdateA = "Updating a.xml from version 1 to version 2... ";

struct DiskFault {
  std::string name;
  size_t mapBytes;                      // size of the a.xml served
  long long fileSizeLimit;              // 0: none
  std::function<void(TempDir&)> make;   // sets the fault up
  std::function<void(TempDir&)> clear;  // takes it away before the second run
  std::string output;                   // the first run's check output
};

TEST(FaultCampaignTest, DiskFaultsLeaveTheMapsAndTheNextRunWorks) {
  auto none = [](TempDir&) {};
  const DiskFault faults[] = {
      {"map larger than the disk takes", 6000, 4000, none, none,
       "Checking RSS feed... \n" + UpdateA + "Failed\nError downloading a.xml: " + WriteFailed +
           "\nDownloading b.xml... Done\n\n"},
      {"stamped map larger than the disk takes", 3000, 4000, none, none,
       "Checking RSS feed... \n" + UpdateA + "Failed\nError downloading a.xml: " + StampFailed +
           "\nDownloading b.xml... Done\n\n"},
      {"feed larger than the disk takes", 100, 600, none, none,
       std::string("Checking RSS feed... Failed\nError downloading RSS feed: ") + WriteFailed +
           "\n\n"},
      {"a folder where the map should be", 100, 0,
       [](TempDir& dir) {
         std::filesystem::remove(dir.file("maps/a.xml"));
         std::filesystem::create_directory(dir.file("maps/a.xml"));
         dir.write("maps/a.xml/keep", GoodMap);
       },
       [](TempDir& dir) {
         std::filesystem::remove_all(dir.file("maps/a.xml"));
         dir.write("maps/a.xml", GoodMap);
       },
       std::string("Checking RSS feed... \nVersion info not found in a.xml, downloading again... "
                   "Failed\nError downloading a.xml: ") +
           WriteFailed + "\nDownloading b.xml... Done\n\n"},
      {"a folder where the feed should be", 100, 0,
       [](TempDir& dir) {
         std::filesystem::create_directory(dir.file("autoupdate.xml"));
         dir.write("autoupdate.xml/keep", GoodMap);
       },
       [](TempDir& dir) { std::filesystem::remove_all(dir.file("autoupdate.xml")); },
       std::string("Checking RSS feed... Failed\nError downloading RSS feed: ") + WriteFailed +
           "\n\n"},
  };
  for (const DiskFault& fault : faults) {
#ifdef _WIN32
    // A full disk is stood in for by RLIMIT_FSIZE, which Windows has no equivalent of.
    if (fault.fileSizeLimit > 0) continue;
#endif
    MapFeedServer server;
    // Padding makes the feed larger than the smallest limit above.
    server.setFile("/feed.xml", "<rss><channel><time>t</time>" +
                                    feedItem("a.xml", server.url("/maps/a.xml"), 2) +
                                    feedItem("b.xml", server.url("/maps/b.xml"), 2) + "<pad>" +
                                    std::string(600, 'p') + "</pad></channel></rss>");
    server.setFile("/maps/a.xml", compactMap(fault.mapBytes));
    server.setFile("/maps/b.xml", "<map><meta></meta><data>b</data></map>");
    TempDir dir;
    std::filesystem::create_directory(dir.file("maps"));
    dir.write("maps/a.xml", GoodMap);
    dir.write("config.xml", "<config><url>" + server.url("/feed.xml?id=1") +
                                "</url><savepath>maps</savepath><frequency>0</frequency></config>");
    fault.make(dir);

#ifdef _WIN32
    const ProcessResult first = runProcess(dir.path());
#else
    const ProcessResult first = fault.fileSizeLimit > 0
                                    ? runProcessWithFileSizeLimit(dir.path(), fault.fileSizeLimit)
                                    : runProcess(dir.path());
#endif
    EXPECT_EQ(first.exitCode, 0) << fault.name;
    EXPECT_EQ(checkOutput(first), fault.output) << fault.name;
    if (dir.exists("maps/a.xml/keep")) {
      EXPECT_EQ(dir.read("maps/a.xml/keep"), GoodMap) << fault.name;
    } else {
      EXPECT_EQ(dir.read("maps/a.xml"), GoodMap) << fault.name;
    }
    EXPECT_EQ(strayEntries(dir.file("maps"), {"a.xml", "b.xml"}), std::set<std::string>{})
        << fault.name;
    EXPECT_EQ(strayEntries(dir.path(), {"maps", "autoupdate.xml", "config.xml"}),
              std::set<std::string>{})
        << fault.name;

    fault.clear(dir);
    const ProcessResult second = runProcess(dir.path());
    EXPECT_EQ(stampOf(dir.read("maps/a.xml")), "2") << fault.name;
    EXPECT_EQ(stampOf(dir.read("maps/b.xml")), "2") << fault.name;
    EXPECT_NE(checkOutput(second).find(UpdateA + "Done\n"), std::string::npos)
        << fault.name << ": " << second.output;
  }
}

// A map the operator made read-only (0444, to pin a version) is not replaced
// by a process that may not write it, as an open for writing would fail;
// root, who may write it, replaces it and it stays read-only. On Windows 0444
// is the read-only flag, which stops every user.
TEST(FaultCampaignTest, AReadOnlyMapIsReplacedOnlyByWhoMayWriteIt) {
  struct WhoCase {
    const char* who;
    bool asOrdinaryUser;
    bool replaced;
  };
  std::vector<WhoCase> cases = {{"an ordinary user", true, false}};
#ifndef _WIN32
  if (geteuid() == 0) cases.push_back({"root", false, true});
#endif
  for (const WhoCase& testCase : cases) {
    MapFeedServer server;
    server.setFile("/feed.xml", "<rss><channel>" + feedItem("a.xml", server.url("/maps/a.xml"), 2) +
                                    "</channel></rss>");
    server.setFile("/maps/a.xml", "<map><meta></meta><data>new</data></map>");
    TempDir dir;
    std::filesystem::create_directory(dir.file("maps"));
    OrdinaryUser::openToEveryone(dir.path());
    OrdinaryUser::openToEveryone(dir.file("maps"));
    dir.write("maps/a.xml", GoodMap);
    ASSERT_EQ(chmod(dir.file("maps/a.xml").c_str(), 0444), 0);
    dir.write("config.xml", "<config><url>" + server.url("/feed.xml?id=1") +
                                "</url><savepath>maps</savepath><frequency>0</frequency></config>");

    // The ordinary user may not reach the build folder (one under a private
    // home, say): it runs a copy of the binary from the test's own folder.
    std::string binary = KORVEL_BINARY;
#ifndef _WIN32
    if (testCase.asOrdinaryUser && geteuid() == 0) {
      binary = dir.file("korvel-tessaly");
      std::filesystem::copy_file(KORVEL_BINARY, binary);
    }
#endif
    ProcessResult result;
    {
      std::unique_ptr<OrdinaryUser> user;
      if (testCase.asOrdinaryUser) user = std::make_unique<OrdinaryUser>();
      result = runProcess(dir.path(), "", 60000, binary);
    }
    EXPECT_EQ(
        checkOutput(result),
        "Checking RSS feed... \n" + UpdateA +
            (testCase.replaced ? std::string("Done\n\n")
                               : std::string("Failed\nError downloading a.xml: Unable to write "
                                             "destination file\n\n")))
        << testCase.who;
    EXPECT_EQ(stampOf(dir.read("maps/a.xml")), testCase.replaced ? "2" : "1") << testCase.who;
    EXPECT_EQ(dir.read("maps/a.xml").find("new") != std::string::npos, testCase.replaced)
        << testCase.who;
    struct stat status {};
    ASSERT_EQ(stat(dir.file("maps/a.xml").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0222, 0u) << testCase.who;
    EXPECT_EQ(dir.listing("maps"), "a.xml\n") << testCase.who;
#ifdef _WIN32
    chmod(dir.file("maps/a.xml").c_str(), 0666);
#endif
  }
}

}  // namespace

namespace {

const std::string NewMap = "<map><meta></meta><data>new</data></map>";
const std::string Ok = "HTTP/1.0 200 OK\r\n";

std::string configFor(const std::string& feedUrl, const std::string& savePath) {
  return "<config><url>" + feedUrl + "</url><savepath>" + savePath +
         "</savepath><frequency>0</frequency></config>";
}

// Whether `folder` holds a temporary file of `name`.
bool holdsTemporaryOf(const std::string& folder, const std::string& name) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string entryName = entry.path().filename().string();
    if (entryName.compare(0, name.size() + 6, name + ".ktmp-") == 0 &&
        entryName.size() == name.size() + 12) {
      return true;
    }
  }
  return false;
}

// Files of every shape, owner and link count that the operator keeps beside a
// map and beside the cached feed: a run updates the map and fetches the feed,
// and every one of them is still there as it was.
TEST(FaultCampaignTest, TheOperatorsFilesBesideAMapAndTheFeedSurviveARun) {
  MapFeedServer server;
  server.setFile("/feed.xml", "<rss><channel>" + feedItem("a.xml", server.url("/maps/a.xml"), 2) +
                                  "</channel></rss>");
  server.setFile("/maps/a.xml", NewMap);
  TempDir dir;
  std::filesystem::create_directory(dir.file("maps"));
  dir.write("maps/a.xml", GoodMap);
  dir.write("config.xml", configFor(server.url("/feed.xml?id=1"), "maps"));
  dir.write("keep", "the operator's");
  std::vector<std::string> decoys;
  for (const std::string& folder : {std::string("maps/a.xml"), std::string("autoupdate.xml")}) {
    for (const char* unique : {"Ab12Cd", "000000", "zzzzzz"}) {
      decoys.push_back(folder + ".ktmp-" + unique);
      dir.write(decoys.back(), "the operator's " + decoys.back());
    }
    decoys.push_back(folder + ".ktmp-linked");
    std::filesystem::create_hard_link(dir.file("keep"), dir.file(decoys.back()));
    if (canMakeSymlinks()) {
      decoys.push_back(folder + ".ktmp-symlnk");
      std::filesystem::create_symlink(dir.file("keep"), dir.file(decoys.back()));
    }
#ifndef _WIN32
    if (geteuid() == 0) {
      decoys.push_back(folder + ".ktmp-nobody");
      dir.write(decoys.back(), "the operator's " + decoys.back());
      ASSERT_EQ(chown(dir.file(decoys.back()).c_str(), 65534, 65534), 0);
    }
#endif
  }
  std::vector<std::string> contents;
  for (const std::string& decoy : decoys) contents.push_back(dir.read(decoy));

  EXPECT_EQ(checkOutput(runProcess(dir.path())), "Checking RSS feed... \n" + UpdateA + "Done\n\n");
  EXPECT_EQ(stampOf(dir.read("maps/a.xml")), "2");
  for (size_t i = 0; i < decoys.size(); ++i) {
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir.file(decoys[i]))))
        << decoys[i];
    EXPECT_EQ(dir.read(decoys[i]), contents[i]) << decoys[i];
  }
  EXPECT_EQ(dir.read("keep"), "the operator's");
}

// Two game servers, each with its own instance, share one map store (through
// symbolic links where the platform makes them). One instance is in the
// middle of a download when the other updates the same map: neither takes the
// other's temporary file for a leftover, and both finish.
TEST(FaultCampaignTest, TwoInstancesSharingAMapStoreBothFinish) {
  TempDir store;
  store.write("a.xml", GoodMap);
  MapFeedServer server;
  server.setFile("/maps/a.xml", NewMap);
  std::atomic<bool> release{false};
  ScriptedServer slow;
  slow.readRequest()
      .send(Ok + "Content-Length: " + std::to_string(NewMap.size()) + "\r\n\r\n" +
            NewMap.substr(0, 10))
      .waitUntil([&release] { return release.load(); })
      .send(NewMap.substr(10));
  slow.start();

  const bool links = canMakeSymlinks();
  TempDir first;
  TempDir second;
  const std::pair<TempDir*, std::string> instances[] = {{&first, slow.url("/maps/a.xml")},
                                                        {&second, server.url("/maps/a.xml")}};
  for (const auto& [dir, link] : instances) {
    const std::string feedPath = dir == &first ? "/first.xml" : "/second.xml";
    server.setFile(feedPath, "<rss><channel>" + feedItem("a.xml", link, 2) + "</channel></rss>");
    std::string savePath = store.path();
    if (links) {
      std::filesystem::create_directory(dir->file("maps"));
      std::filesystem::create_symlink(store.file("a.xml"), dir->file("maps/a.xml"));
      savePath = "maps";
    }
    dir->write("config.xml", configFor(server.url(feedPath + "?id=1"), savePath));
  }

  ProcessResult firstRun;
  std::thread running([&] { firstRun = runProcess(first.path()); });
  // The first instance is in the middle of its download once its temporary
  // file stands beside the stored map.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!holdsTemporaryOf(store.path(), "a.xml") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(holdsTemporaryOf(store.path(), "a.xml"));
  const ProcessResult secondRun = runProcess(second.path());
  release = true;
  running.join();
  slow.finish();

  EXPECT_EQ(checkOutput(secondRun), "Checking RSS feed... \n" + UpdateA + "Done\n\n");
  // The second run put version 2 in place while the first was downloading it.
  EXPECT_EQ(checkOutput(firstRun), "Checking RSS feed... \n" + UpdateA + "Already up to date\n\n");
  EXPECT_EQ(stampOf(store.read("a.xml")), "2");
  EXPECT_NE(store.read("a.xml").find("new"), std::string::npos);
  EXPECT_EQ(store.listing(), "a.xml\n");
  if (links) {
    EXPECT_TRUE(std::filesystem::is_symlink(first.file("maps/a.xml")));
    EXPECT_TRUE(std::filesystem::is_symlink(second.file("maps/a.xml")));
  }
}

// Runs killed in the middle of a map download leave their temporary files;
// the next run that downloads the map removes them, so they never pile up.
TEST(FaultCampaignTest, LeftoversOfKilledRunsGoWithTheNextRun) {
  MapFeedServer server;
  server.setFile("/maps/a.xml", NewMap);
  TempDir dir;
  std::filesystem::create_directory(dir.file("maps"));
  dir.write("maps/a.xml", GoodMap);
  std::set<std::string> left;
  for (int kill = 0; kill < 3; ++kill) {
    ScriptedServer stalling;
    stalling.readRequest().send(Ok + "\r\n" + NewMap.substr(0, 10)).waitForPeerClose();
    stalling.start();
    server.setFile(
        "/feed.xml",
        "<rss><channel>" + feedItem("a.xml", stalling.url("/maps/a.xml"), 2) + "</channel></rss>");
    dir.write("config.xml", configFor(server.url("/feed.xml?id=1"), "maps"));
    // Killed once its own temporary file stands beside the map, under the
    // same name at two looks: where the file is made under a passing name
    // and then renamed to its final one (Windows), a kill between the two
    // would leave a file that no run made under that name.
    const std::set<std::string> before = strayEntries(dir.file("maps"), {"a.xml"});
    std::set<std::string> now;
    std::set<std::string> seen;
    const ProcessResult killed = runProcessUntil(dir.path(), [&] {
      now = strayEntries(dir.file("maps"), {"a.xml"});
      for (const std::string& name : now) {
        if (before.count(name) == 0 && !seen.insert(name).second) return true;
      }
      return false;
    });
    stalling.finish();
    EXPECT_TRUE(killed.stopped) << "kill " << kill;
    // The killed run had removed the leftover of the run before it.
    EXPECT_EQ(now.size(), 1u) << "kill " << kill;
    EXPECT_EQ(strayEntries(dir.file("maps"), {"a.xml"}), now) << "kill " << kill;
    left.insert(now.begin(), now.end());
  }
  EXPECT_EQ(left.size(), 3u);
  EXPECT_EQ(dir.read("maps/a.xml"), GoodMap);

  server.setFile("/feed.xml", "<rss><channel>" + feedItem("a.xml", server.url("/maps/a.xml"), 2) +
                                  "</channel></rss>");
  EXPECT_EQ(checkOutput(runProcess(dir.path())), "Checking RSS feed... \n" + UpdateA + "Done\n\n");
  EXPECT_EQ(strayEntries(dir.file("maps"), {"a.xml"}), std::set<std::string>{});
  EXPECT_EQ(stampOf(dir.read("maps/a.xml")), "2");
}

}  // namespace
