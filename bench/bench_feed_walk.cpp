// One feed check over a feed of N items, to show that the check grows
// linearly with the feed. Every item names a map on the ignore list, so no map
// file is opened and the time is the feed's download, scan and walk.
// BM_ReadFeed reads the same file alone as the check does (streaming), and
// BM_ParseFeed builds its tree, as the check did before.
//
// Pick sizes with --benchmark_filter, e.g. 'BM_.*/10000$'.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/Clock.h"
#include "support/clocks/ManualClock.h"
#include "support/console/ConsoleCapture.h"
#include "support/files/TempDir.h"
#include "support/files/WorkingDirectory.h"
#include "support/servers/MapFeedServer.h"
#include "updater/FeedItems.h"
#include "updater/FeedReader.h"
#include "updater/FeedUpdater.h"
#include "xml/XmlDocument.h"
#include "xml/XmlLibrary.h"

namespace {

const char IgnoredTitle[] = "ignored.xml";

std::string makeFeed(int items) {
  std::string feed = "<rss version=\"2.0\"><channel><title>Maps</title><time>t</time>";
  for (int i = 0; i < items; ++i) {
    feed += std::string("<item><title>") + IgnoredTitle + "</title><author>a</author>" +
            "<link>http://127.0.0.1/maps/" + std::to_string(i) +
            ".xml</link><version>1</version></item>";
  }
  return feed + "</channel></rss>";
}

void BM_CheckFeed(benchmark::State& state) {
  XmlLibrary::initialize();
  TempDir dir;
  WorkingDirectory workingDirectory(dir.path());
  MapFeedServer server;
  server.setFile("/feed.xml", makeFeed(static_cast<int>(state.range(0))));
  ManualClock clock;
  ConsoleCapture console;
  FeedUpdater updater(60, 10, server.url("/feed.xml?k=1").c_str(), dir.path().c_str(),
                      {IgnoredTitle}, 0);
  updater.setClock(&clock);
  int64_t now = 0;
  for (auto _ : state) {
    now += 60001;
    clock.setMilliseconds(now);
    updater.checkFeed();
  }
  if (console.take().find("All maps up to date!") == std::string::npos) {
    state.SkipWithError("the check did not reach the feed");
  }
  state.SetComplexityN(state.range(0));
}

void BM_ParseFeed(benchmark::State& state) {
  XmlLibrary::initialize();
  TempDir dir;
  writeFile(dir.file("feed.xml"), makeFeed(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    XmlDocument feed(dir.file("feed.xml").c_str());
    benchmark::DoNotOptimize(feed.parse());
  }
  state.SetComplexityN(state.range(0));
}

void BM_ReadFeed(benchmark::State& state) {
  XmlLibrary::initialize();
  TempDir dir;
  writeFile(dir.file("feed.xml"), makeFeed(static_cast<int>(state.range(0))));
  FeedReader reader;
  FeedItems items;
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.read(dir.file("feed.xml").c_str(), &items));
  }
  if (items.getItemCount() != static_cast<size_t>(state.range(0))) {
    state.SkipWithError("the feed was not read whole");
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_CheckFeed)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ReadFeed)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ParseFeed)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
