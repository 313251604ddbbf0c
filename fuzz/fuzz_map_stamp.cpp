// Feeds the same bytes to the streaming stamp reader and to the tree-building
// one as a map file; they must always agree.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzInputFile.h"
#include "updater/FeedUpdater.h"
#include "updater/MapStampReader.h"
#include "xml/XmlLibrary.h"

namespace {

std::string makeFileName() { return makeFuzzScratchFolder("fuzz-stamp-") + "/map.xml"; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!XmlLibrary::initialize()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string fileName = makeFileName();
  static MapStampReader* reader = new MapStampReader();
  if (!writeFuzzInput(fileName.c_str(), data, size)) std::abort();

  const int streamed = reader->readMapVersion(fileName.c_str());
  const int built = FeedUpdater::readMapVersion(fileName.c_str());
  if (streamed != built) {
    std::fprintf(stderr, "stream reader %d, tree reader %d\n", streamed, built);
    std::abort();
  }
  return 0;
}
