// The real binary, one check each (frequency 0), on a disk that fails it in
// the ways that need no privileges: a file size limit standing in for a full
// disk, a folder where a file should be, a read-only map. A good map stays
// byte for byte as it was, no temporary file is left, the check goes on with
// the next map, and the next run works once the fault is gone.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "support/MapFeedServer.h"
#include "support/ProcessRunner.h"
#include "support/TempDir.h"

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

std::string item(const std::string& title, const std::string& link, int version) {
  return "<item><title>" + title + "</title><link>" + link + "</link><version>" +
         std::to_string(version) + "</version></item>";
}

std::string stampOf(const std::string& content) {
  size_t open = content.find("<version>");
  if (open == std::string::npos) return "none";
  size_t close = content.find("</version>", open);
  return content.substr(open + 9, close - open - 9);
}

std::set<std::string> strayEntries(const std::string& folder, std::set<std::string> expected) {
  std::set<std::string> stray;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (expected.count(name) == 0) stray.insert(name);
  }
  return stray;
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
                                    item("a.xml", server.url("/maps/a.xml"), 2) +
                                    item("b.xml", server.url("/maps/b.xml"), 2) + "<pad>" +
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

TEST(FaultCampaignTest, AReadOnlyMapIsReplacedAndStaysReadOnly) {
#ifdef _WIN32
  GTEST_SKIP() << "checks POSIX mode bits; a Windows file takes its folder's access rules";
#endif
  MapFeedServer server;
  server.setFile("/feed.xml", "<rss><channel>" + item("a.xml", server.url("/maps/a.xml"), 2) +
                                  "</channel></rss>");
  server.setFile("/maps/a.xml", "<map><meta></meta><data>new</data></map>");
  TempDir dir;
  std::filesystem::create_directory(dir.file("maps"));
  dir.write("maps/a.xml", GoodMap);
  ASSERT_EQ(chmod(dir.file("maps/a.xml").c_str(), 0444), 0);
  dir.write("config.xml", "<config><url>" + server.url("/feed.xml?id=1") +
                              "</url><savepath>maps</savepath><frequency>0</frequency></config>");

  EXPECT_EQ(checkOutput(runProcess(dir.path())), "Checking RSS feed... \n" + UpdateA + "Done\n\n");
  EXPECT_EQ(stampOf(dir.read("maps/a.xml")), "2");
  EXPECT_NE(dir.read("maps/a.xml").find("new"), std::string::npos);
  struct stat status {};
  ASSERT_EQ(stat(dir.file("maps/a.xml").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0444u);
  EXPECT_EQ(dir.listing("maps"), "a.xml\n");
}

}  // namespace
