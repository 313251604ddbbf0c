// Feeds the same bytes to the streaming feed reader and to the tree walk of
// the feed as a feed file; they must always read the same items, their
// checksums and sizes included.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzInputFile.h"
#include "updater/FeedItems.h"
#include "updater/FeedReader.h"
#include "xml/XmlLibrary.h"

namespace {

// One folder made for the process; the feed file in it is overwritten with each input.
std::string makeFileName() { return makeFuzzScratchFolder("fuzz-feed-") + "/autoupdate.xml"; }

// The channel flag, the time and the item count are compared before the items, so the loop's index
// is valid in both lists. The first item that differs is printed with both readings, and the walk
// stops there.
bool sameItems(const FeedItems& a, const FeedItems& b) {
  if (a.hasChannel() != b.hasChannel() || std::strcmp(a.getTime(), b.getTime()) != 0 ||
      a.getItemCount() != b.getItemCount()) {
    return false;
  }
  for (size_t index = 0; index < a.getItemCount(); ++index) {
    const FeedItems::Item x = a.getItem(index);
    const FeedItems::Item y = b.getItem(index);
    // A size or checksum is compared by value just when x has one. The flags were found equal
    // earlier in the same condition, so y has one too, and values behind an unset flag cannot
    // cause a mismatch.
    if (x.hasTitle != y.hasTitle || x.version != y.version || x.titleLength != y.titleLength ||
        x.linkLength != y.linkLength || std::strcmp(x.title, y.title) != 0 ||
        std::strcmp(x.link, y.link) != 0 || x.versionUnread != y.versionUnread ||
        x.hasSha256 != y.hasSha256 || x.badSha256 != y.badSha256 || x.hasSize != y.hasSize ||
        x.badSize != y.badSize || (x.hasSize && x.size != y.size) ||
        (x.hasSha256 && std::memcmp(x.sha256, y.sha256, sizeof x.sha256) != 0)) {
      std::fprintf(stderr, "item %zu: stream [%s] [%s] %u, tree [%s] [%s] %u\n", index, x.title,
                   x.link, x.version, y.title, y.link, y.version);
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!XmlLibrary::initialize()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Both statics are made on the first input and kept. Reusing one reader means that anything a
  // read leaves behind in it can show up as a mismatch on a later input.
  static const std::string fileName = makeFileName();
  static FeedReader* reader = new FeedReader();
  if (!writeFuzzInput(fileName.c_str(), data, size)) std::abort();

  FeedItems streamed, built;
  const bool streamRead = reader->read(fileName.c_str(), &streamed);
  const bool treeRead = FeedReader::readTree(fileName.c_str(), &built);
  if (streamRead != treeRead) {
    std::fprintf(stderr, "stream reader %d, tree reader %d\n", streamRead, treeRead);
    std::abort();
  }
  // When both readers refuse the file, whatever they had filled in by then is not compared.
  if (streamRead && !sameItems(streamed, built)) {
    std::fprintf(stderr, "stream: channel %d time [%s] %zu items; tree: channel %d time [%s] %zu\n",
                 streamed.hasChannel(), streamed.getTime(), streamed.getItemCount(),
                 built.hasChannel(), built.getTime(), built.getItemCount());
    std::abort();
  }
  return 0;
}
