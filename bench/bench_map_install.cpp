// What the staged replacement of a map costs. BM_Download fetches a map of
// about 100 KB from a loopback server into its file; BM_Install fetches the
// same map through MapInstaller, which also reads it as a stream and writes it stamped before the
// rename; BM_DownloadThenStamp is the earlier way, a download followed by a
// stamp write in place. BM_ScanLeftovers/N is the search for leftover temporary files that
// precedes every map download, in a folder of N maps; BM_TempFile one temporary
// file made and removed.

#include <benchmark/benchmark.h>

#include <string>

#include "http/HttpFetcher.h"
#include "net/SocketFactory.h"
#include "platform/FileSystem.h"
#include "platform/TempFiles.h"
#include "support/files/TempDir.h"
#include "support/servers/MapFeedServer.h"
#include "updater/FeedItems.h"
#include "updater/FeedUpdater.h"
#include "updater/IgnoreList.h"
#include "updater/MapInstaller.h"
#include "updater/ProtectedNames.h"
#include "xml/XmlLibrary.h"

namespace {

std::string makeMap() {
  std::string map = "<map><meta><version>1</version></meta><data>";
  for (int i = 0; i < 2000; ++i) map += "<tile x=\"" + std::to_string(i) + "\">grass</tile>";
  return map + "</data></map>";
}

// An empty feed and no ignored names: nothing is protected.
const FeedItems g_noItems;
const IgnoreList g_noIgnored{std::vector<const char*>()};
const ProtectedNames isNothingProtected(g_noItems, g_noIgnored);

void BM_Download(benchmark::State& state) {
  TempDir dir;
  MapFeedServer server;
  server.setFile("/a.map", makeMap());
  SocketFactory factory;
  HttpFetcher fetcher(&factory);
  const std::string target = dir.file("a.map");
  for (auto _ : state) {
    if (!fetcher.download(server.url("/a.map").c_str(), target.c_str())) {
      state.SkipWithError(fetcher.getErrorText());
    }
  }
}
BENCHMARK(BM_Download)->Unit(benchmark::kMillisecond);

// The earlier way: download over the old file, then stamp it in place.
void BM_DownloadThenStamp(benchmark::State& state) {
  XmlLibrary::initialize();
  TempDir dir;
  MapFeedServer server;
  server.setFile("/a.map", makeMap());
  SocketFactory factory;
  HttpFetcher fetcher(&factory);
  const std::string target = dir.file("a.map");
  for (auto _ : state) {
    if (!fetcher.download(server.url("/a.map").c_str(), target.c_str())) {
      state.SkipWithError(fetcher.getErrorText());
    }
    FeedUpdater::writeMapVersion(target.c_str(), 2);
  }
}
BENCHMARK(BM_DownloadThenStamp)->Unit(benchmark::kMillisecond);

void BM_Install(benchmark::State& state) {
  XmlLibrary::initialize();
  TempDir dir;
  MapFeedServer server;
  server.setFile("/a.map", makeMap());
  SocketFactory factory;
  HttpFetcher fetcher(&factory);
  MapInstaller installer(&fetcher);
  const std::string target = dir.file("a.map");
  for (auto _ : state) {
    if (!installer.install(server.url("/a.map").c_str(), target.c_str(), 2, isNothingProtected)) {
      state.SkipWithError(installer.getErrorText());
    }
  }
}
BENCHMARK(BM_Install)->Unit(benchmark::kMillisecond);

void BM_ScanLeftovers(benchmark::State& state) {
  TempDir dir;
  for (int64_t i = 0; i < state.range(0); ++i) dir.write("map" + std::to_string(i) + ".xml", "");
  const std::string target = dir.file("map0.xml");
  for (auto _ : state) MapInstaller::removeLeftovers(target, isNothingProtected);
}
BENCHMARK(BM_ScanLeftovers)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// What one temporary file costs from its creation to its removal: the name,
// the lock and the release that every download and stamp write pay.
void BM_TempFile(benchmark::State& state) {
  TempDir dir;
  const std::string target = dir.file("a.map");
  for (auto _ : state) {
    std::string name;
    if (!TempFiles::createTempFileBeside(target.c_str(), name)) state.SkipWithError("no file");
    FileSystem::removeFile(name.c_str());
  }
}
BENCHMARK(BM_TempFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
