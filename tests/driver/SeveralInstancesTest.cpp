// The real binary, several runs at once: on one working folder, where only
// one may work, and on one save folder, where none may put an older map over
// a newer one.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/FolderLock.h"
#include "support/content/FaultChecks.h"
#include "support/files/TempDir.h"
#include "support/process/ProcessRunner.h"
#include "support/servers/MapFeedServer.h"
#include "support/servers/ScriptedServer.h"

namespace {

const char InUseStart[] = "Another instance of the program is running in the working folder (";
const char InUseEnd[] = "). Give each instance a working folder of its own.\n";
const char PressAnyKey[] = "Press any key to continue...\n";
const std::string MapBody = "<map><meta></meta><data>new</data></map>";

std::string configFor(const std::string& feedUrl, const std::string& savePath) {
  return "<config><url>" + feedUrl + "</url><savepath>" + savePath +
         "</savepath><frequency>0</frequency></config>";
}

std::string stampOf(const std::string& content) {
  const size_t open = content.find("<version>");
  if (open == std::string::npos) return "none";
  const size_t close = content.find("</version>", open);
  return content.substr(open + 9, close - open - 9);
}

// The whole output of a run that found its working folder in use: one line,
// then (without --strict-exit, whose configuration errors stand on one line)
// the key press every configuration error waits for (at once here, standard
// input being closed).
bool saysFolderInUse(const std::string& output, bool strict) {
  const std::string start = InUseStart;
  const std::string end = std::string(InUseEnd) + (strict ? "" : PressAnyKey);
  return output.size() > start.size() + end.size() && output.compare(0, start.size(), start) == 0 &&
         output.compare(output.size() - end.size(), end.size(), end) == 0 &&
         output.find('\n') == output.size() - end.size() + std::string(InUseEnd).size() - 1;
}

void runAtOnce(const std::vector<std::string>& folders, std::vector<ProcessResult>* results) {
  results->assign(folders.size(), ProcessResult());
  std::vector<std::thread> runs;
  for (size_t i = 0; i < folders.size(); ++i) {
    runs.emplace_back([&folders, results, i] {
      (*results)[i] = runProcessWithArguments(folders[i], {"--strict-exit"});
    });
  }
  for (std::thread& run : runs) run.join();
}

TEST(SeveralInstancesTest, AWorkingFolderInUseEndsTheRunAsAConfigurationError) {
  MapFeedServer server;
  server.setFile("/feed.xml", "<rss><channel>" + feedItem("a.xml", server.url("/maps/a.xml"), 2) +
                                  "</channel></rss>");
  server.setFile("/maps/a.xml", MapBody);
  TempDir dir;
  std::filesystem::create_directory(dir.file("maps"));
  dir.write("config.xml", configFor(server.url("/feed.xml?k=1"), "maps"));
  {
    // This test holds the folder, as a running instance would.
    FolderLock lock;
    ASSERT_EQ(lock.lock(dir.path().c_str(), false), FolderLock::Locked);
    const ProcessResult strict = runProcessWithArguments(dir.path(), {"--strict-exit"});
    EXPECT_TRUE(saysFolderInUse(strict.output, true)) << strict.output;
    EXPECT_EQ(strict.exitCode, 6);
    const ProcessResult plain = runProcess(dir.path());
    EXPECT_TRUE(saysFolderInUse(plain.output, false)) << plain.output;
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_TRUE(server.takeRequests().empty());
    EXPECT_EQ(dir.listing(), "config.xml\nmaps\n");
  }
  const ProcessResult free = runProcessWithArguments(dir.path(), {"--strict-exit"});
  EXPECT_NE(free.output.find("Downloading a.xml... Done\n"), std::string::npos) << free.output;
  EXPECT_EQ(free.exitCode, 0);
}

// A save folder that is another run's working folder stays locked for that
// run's life: an install waits for it only so long, then goes on.
TEST(SeveralInstancesTest, ASaveFolderHeldForAnotherRunsLifeIsStillWritten) {
  MapFeedServer server;
  server.setFile("/feed.xml", "<rss><channel>" + feedItem("a.xml", server.url("/maps/a.xml"), 2) +
                                  "</channel></rss>");
  server.setFile("/maps/a.xml", MapBody);
  TempDir save;
  TempDir dir;
  dir.write("config.xml", configFor(server.url("/feed.xml?k=1"), save.path()));
  FolderLock other;
  ASSERT_EQ(other.lock(save.path().c_str(), false), FolderLock::Locked);
  const ProcessResult result = runProcessWithArguments(dir.path(), {"--strict-exit"});
  EXPECT_NE(result.output.find("Downloading a.xml... Done\n"), std::string::npos) << result.output;
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(stampOf(save.read("a.xml")), "2");
  EXPECT_EQ(save.listing(), "a.xml\n");
}

// Five runs started together on one working folder: each either works or
// says at once that the folder is in use; none reads a feed another one is
// writing, every map is complete and nothing is left behind.
TEST(SeveralInstancesTest, FiveRunsOnOneWorkingFolderNeverRace) {
  MapFeedServer server;
  std::string items;
  for (const char* name : {"a.xml", "b.xml", "c.xml"}) {
    items += feedItem(name, server.url(std::string("/maps/") + name), 2);
    server.setFile(std::string("/maps/") + name, MapBody);
  }
  server.setFile("/feed.xml", "<rss><channel>" + items + "</channel></rss>");
  TempDir dir;
  std::filesystem::create_directory(dir.file("maps"));
  dir.write("config.xml", configFor(server.url("/feed.xml?k=1"), "maps"));
  for (int round = 0; round < 3; ++round) {
    std::vector<ProcessResult> results;
    runAtOnce(std::vector<std::string>(5, dir.path()), &results);
    for (const ProcessResult& result : results) {
      if (saysFolderInUse(result.output, true)) {
        EXPECT_EQ(result.exitCode, 6) << "round " << round;
        continue;
      }
      EXPECT_EQ(result.exitCode, 0) << "round " << round << ": " << result.output;
      EXPECT_EQ(result.output.find("Failed"), std::string::npos)
          << "round " << round << ": " << result.output;
    }
    for (const char* name : {"a.xml", "b.xml", "c.xml"}) {
      EXPECT_EQ(stampOf(dir.read(std::string("maps/") + name)), "2") << name;
      EXPECT_NE(dir.read(std::string("maps/") + name).find("new"), std::string::npos) << name;
    }
    EXPECT_EQ(dir.listing("maps"), "a.xml\nb.xml\nc.xml\n") << "round " << round;
    EXPECT_EQ(dir.listing(), "autoupdate.xml\nconfig.xml\nmaps\n") << "round " << round;
  }
}

// Runs with working folders of their own share one save folder; each saw a
// newer feed than the one started before it, and they finish newest first
// (each map server answers once the run after it is done). The older runs
// find the map newer than theirs just before the rename and leave it.
TEST(SeveralInstancesTest, RunsSharingASaveFolderNeverPutAnOlderMapBack) {
  for (int count : {2, 5}) {
    MapFeedServer feeds;
    TempDir save;
    save.write("a.xml", "<map><meta><version>1</version></meta><data>old</data></map>");
    std::vector<std::unique_ptr<TempDir>> folders;
    std::vector<std::unique_ptr<ScriptedServer>> maps;
    std::vector<std::atomic<bool>> finished(static_cast<size_t>(count));
    std::vector<std::atomic<bool>> requested(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      finished[static_cast<size_t>(i)] = false;
      requested[static_cast<size_t>(i)] = false;
      std::atomic<bool>* asked = &requested[static_cast<size_t>(i)];
      maps.push_back(std::make_unique<ScriptedServer>());
      const std::string body =
          "<map><meta></meta><data>v" + std::to_string(2 + i) + "</data></map>";
      std::atomic<bool>* next = i + 1 < count ? &finished[static_cast<size_t>(i) + 1] : nullptr;
      maps.back()
          ->readRequest()
          .waitUntil([asked, next] {
            *asked = true;
            return next == nullptr || next->load();
          })
          .send("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                body);
      maps.back()->start();
      const std::string feedPath = "/feed-" + std::to_string(i) + ".xml";
      feeds.setFile(feedPath, "<rss><channel>" +
                                  feedItem("a.xml", maps.back()->url("/a.xml"), 2 + i) +
                                  "</channel></rss>");
      folders.push_back(std::make_unique<TempDir>());
      folders.back()->write("config.xml", configFor(feeds.url(feedPath + "?k=1"), save.path()));
    }
    std::vector<ProcessResult> results(static_cast<size_t>(count));
    std::vector<std::thread> runs;
    for (size_t i = 0; i < folders.size(); ++i) {
      runs.emplace_back([&results, &folders, &finished, i] {
        results[i] = runProcessWithArguments(folders[i]->path(), {"--strict-exit"});
        finished[i] = true;
      });
      // The next run starts once this one is downloading: each read the old
      // stamp before any run put a map in place.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!requested[i] && !finished[i] && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    for (std::thread& run : runs) run.join();
    for (auto& map : maps) map->finish();
    const std::string newest = std::to_string(1 + count);
    for (int i = 0; i < count; ++i) {
      const ProcessResult& result = results[static_cast<size_t>(i)];
      const std::string line = "Updating a.xml from version 1 to version " + std::to_string(2 + i) +
                               "... " + (i + 1 == count ? "Done\n" : "Already up to date\n");
      EXPECT_NE(result.output.find(line), std::string::npos)
          << count << " runs, run " << i << ": " << result.output;
      EXPECT_EQ(result.exitCode, 0) << count << " runs, run " << i;
    }
    EXPECT_EQ(stampOf(save.read("a.xml")), newest) << count << " runs";
    EXPECT_NE(save.read("a.xml").find("<data>v" + newest + "</data>"), std::string::npos)
        << count << " runs";
    EXPECT_EQ(save.listing(), "a.xml\n") << count << " runs";
  }
}

}  // namespace
