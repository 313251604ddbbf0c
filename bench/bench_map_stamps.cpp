// What an item costs before any download: matching the ignore list, and
// reading the stamp of an unchanged map fresh or from MapStampCache.
//
// BM_IgnoreList* match one title against N names (the hash set and the plain
// walk it replaced); BM_ReadStamp* read the stamp of one stamped 100 KiB map.
// BM_LaterCheck* time whole checks of a feed of N stamped, up-to-date maps
// after a first check: with the maps unchanged, and with every map ignored
// (the floor: the feed's download, parse and walk).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "support/clocks/ManualClock.h"
#include "support/console/ConsoleCapture.h"
#include "support/files/TempDir.h"
#include "support/files/WorkingDirectory.h"
#include "support/servers/MapFeedServer.h"
#include "updater/FeedUpdater.h"
#include "updater/IgnoreList.h"
#include "updater/MapStampCache.h"
#include "xml/XmlLibrary.h"

namespace {

std::vector<std::string> makeNames(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("Ignored Map " + std::to_string(i) + ".xml");
  return names;
}

// Titles that miss (the usual case) and one that is found, in other case.
const char* const Titles[] = {"Dust Arena.xml", "Castle Siege (v2).xml", "IGNORED MAP 7.XML",
                              "Harbour.xml"};

void BM_IgnoreListContains(benchmark::State& state) {
  const std::vector<std::string> storage = makeNames(static_cast<int>(state.range(0)));
  std::vector<const char*> names;
  for (const std::string& name : storage) names.push_back(name.c_str());
  const IgnoreList list(names);
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(list.contains(Titles[next++ % 4]));
  }
}

void BM_IgnoreListLinearWalk(benchmark::State& state) {
  const std::vector<std::string> storage = makeNames(static_cast<int>(state.range(0)));
  std::vector<const char*> names;
  for (const std::string& name : storage) names.push_back(name.c_str());
  size_t next = 0;
  for (auto _ : state) {
    const char* title = Titles[next++ % 4];
    benchmark::DoNotOptimize(std::any_of(names.begin(), names.end(), [title](const char* name) {
      return AsciiCase::equal(title, name);
    }));
  }
}

std::string makeMap(size_t bytes) {
  std::string map = "<map><meta><version>7</version></meta><data>";
  while (map.size() < bytes) map += "<tile x=\"12\" y=\"34\" kind=\"grass\"/>\n";
  return map + "</data></map>";
}

void BM_ReadStampFresh(benchmark::State& state) {
  XmlLibrary::initialize();
  TempDir dir;
  writeFile(dir.file("map.xml"), makeMap(100 * 1024));
  const std::string path = dir.file("map.xml");
  for (auto _ : state) {
    if (FeedUpdater::readMapVersion(path.c_str()) != 7) state.SkipWithError("wrong stamp");
  }
}

void BM_ReadStampRemembered(benchmark::State& state) {
  XmlLibrary::initialize();
  TempDir dir;
  writeFile(dir.file("map.xml"), makeMap(100 * 1024));
  const std::string path = dir.file("map.xml");
  FileIdentity identity;
  FileSystem::getFileIdentity(path.c_str(), &identity);
  // A check made a minute after the map was written, so the entry is trusted.
  const int64_t now = std::max(identity.modifiedTime, identity.changedTime) + 60000000000;
  int reads = 0;
  MapStampCache cache(
      [&reads](const char* mapPath) {
        ++reads;
        return FeedUpdater::readMapVersion(mapPath);
      },
      [now] { return now; });
  for (auto _ : state) {
    if (cache.readStamp(path.c_str()) != 7) state.SkipWithError("wrong stamp");
  }
  if (reads != 1) state.SkipWithError("the map was read more than once");
}

void runLaterChecks(benchmark::State& state, bool ignoreAll) {
  XmlLibrary::initialize();
  const int count = static_cast<int>(state.range(0));
  TempDir dir;
  WorkingDirectory workingDirectory(dir.path());
  MapFeedServer server;
  std::string feed = "<rss version=\"2.0\"><channel><title>Maps</title><time>t</time>";
  std::vector<std::string> titles;
  for (int i = 0; i < count; ++i) {
    titles.push_back("map" + std::to_string(i) + ".xml");
    feed += "<item><title>" + titles.back() + "</title><link>" + server.url("/m") +
            "</link><version>3</version></item>";
    writeFile(dir.file(titles.back()), "<map><meta><version>3</version></meta><data>" +
                                           std::string(150, 'd') + "</data></map>");
  }
  server.setFile("/feed.xml", feed + "</channel></rss>");
  std::vector<const char*> ignored;
  if (ignoreAll) {
    for (const std::string& title : titles) ignored.push_back(title.c_str());
  }
  // Stamps read within 2 s of a map's last change are not trusted.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  ManualClock clock;
  ConsoleCapture console;
  FeedUpdater updater(60, 1000000, server.url("/feed.xml?k=1").c_str(), dir.path().c_str(), ignored,
                      0);
  updater.setClock(&clock);
  int64_t now = 60001;
  clock.setMilliseconds(now);
  updater.checkFeed();
  console.take();
  for (auto _ : state) {
    now += 60001;
    clock.setMilliseconds(now);
    updater.checkFeed();
  }
  if (console.take().find("Downloading") != std::string::npos) {
    state.SkipWithError("a later check downloaded a map");
  }
}

void BM_LaterCheckUnchangedMaps(benchmark::State& state) { runLaterChecks(state, false); }
void BM_LaterCheckAllIgnored(benchmark::State& state) { runLaterChecks(state, true); }

BENCHMARK(BM_LaterCheckUnchangedMaps)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterCheckAllIgnored)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IgnoreListContains)->Arg(10)->Arg(10000);
BENCHMARK(BM_IgnoreListLinearWalk)->Arg(10)->Arg(10000);
BENCHMARK(BM_ReadStampFresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadStampRemembered)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
