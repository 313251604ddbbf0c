// Reading the stamp of one attribute-heavy map of about 100 KiB: through the
// tree (FeedUpdater::readMapVersion), through the streaming reader a check
// uses (MapStampReader), and the parse of the tree alone (XmlDocument).

#include <benchmark/benchmark.h>

#include <string>

#include "support/files/TempDir.h"
#include "updater/FeedUpdater.h"
#include "updater/MapStampReader.h"
#include "xml/XmlDocument.h"
#include "xml/XmlLibrary.h"

namespace {

// Three benchmarks each put the same generated map on disk through MapFile and then, once per
// iteration, read its stamp through the tree, read it by streaming, or only parse it. Both stamp
// readers must return the 42 that stands in the meta element ahead of the tiles, and the parse
// must yield a root element; otherwise the run is marked as an error.
std::string makeMap(size_t bytes) {
  std::string map = "<map name=\"bench\"><meta><version>42</version></meta><layer>";
  for (int tile = 0; map.size() < bytes; ++tile) {
    map += "<tile x=\"" + std::to_string(tile % 64) + "\" y=\"" + std::to_string(tile / 64) +
           "\" kind=\"grass\" height=\"3\" flags=\"0\"/>";
  }
  return map + "</layer></map>";
}

// Starts the XML library before any benchmark reads the map. The pointer from path() is valid only
// while this object lives.
class MapFile {
 public:
  MapFile() {
    XmlLibrary::initialize();
    dir_.write("map.xml", makeMap(100 * 1024));
    path_ = dir_.file("map.xml");
  }
  const char* path() const { return path_.c_str(); }

 private:
  TempDir dir_;
  std::string path_;
};

void BM_ReadStampThroughTree(benchmark::State& state) {
  MapFile map;
  for (auto _ : state) {
    if (FeedUpdater::readMapVersion(map.path()) != 42) state.SkipWithError("wrong stamp");
  }
}

void BM_ReadStampStreaming(benchmark::State& state) {
  MapFile map;
  // One reader serves all iterations, so its construction is not timed.
  MapStampReader reader;
  for (auto _ : state) {
    if (reader.readMapVersion(map.path()) != 42) state.SkipWithError("wrong stamp");
  }
}

void BM_ParseMapTree(benchmark::State& state) {
  MapFile map;
  for (auto _ : state) {
    // A new document each time, so its construction and destruction are part of the measured time.
    XmlDocument document(map.path());
    if (!document.parse() || document.getRootElement() == nullptr) state.SkipWithError("no tree");
  }
}

}  // namespace

BENCHMARK(BM_ReadStampThroughTree)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadStampStreaming)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseMapTree)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
