// A soak of one updater process: --checks feed checks by one FeedUpdater
// against a local feed (flaky_map_server), the clock injected so that each
// call is a check without waiting a minute, the network time-outs short. It
// samples its own resident memory and open files every --sample-every checks
// and prints them, with the checks' outcomes.
//
//   soak_checks --url URL --work DIR [--checks N] [--sample-every M]
//
// DIR holds the cached feed and the maps (DIR/maps). The main loop of the
// binary sleeps a second between calls and checks once a minute at best; the
// updater is the part that lives for months, so it is the part soaked here.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "net/TransferLimits.h"
#include "platform/Clock.h"
#include "platform/SocketLibrary.h"
#include "support/clocks/ManualClock.h"
#include "support/console/ConsoleCapture.h"
#include "support/files/WorkingDirectory.h"
#include "updater/FeedUpdater.h"
#include "xml/XmlLibrary.h"

namespace {

long residentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "VmRSS:") == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

long openFiles() {
  long count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count - 1;  // the iterator's own
}

unsigned occurrences(const std::string& text, const std::string& what) {
  unsigned count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  std::string url, work;
  unsigned checks = 10000, sampleEvery = 500;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--url") {
      url = argv[i + 1];
    } else if (name == "--work") {
      work = argv[i + 1];
    } else if (name == "--checks") {
      checks = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    } else if (name == "--sample-every") {
      sampleEvery = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    }
  }
  if (url.empty() || work.empty() || sampleEvery == 0) {
    std::fprintf(stderr,
                 "usage: soak_checks --url URL --work DIR [--checks N] [--sample-every M]\n");
    return 2;
  }
  if (!SocketLibrary::initSockets() || !XmlLibrary::initialize()) return 1;
  std::filesystem::create_directories(work + "/maps");
  WorkingDirectory workingDirectory(work);
  ManualClock clock;
  // The server stalls longer than this on purpose.
  TransferLimits limits;
  limits.connectMilliseconds = 2000;
  limits.transferMilliseconds = 200;

  unsigned done = 0, failedMaps = 0, failedFeeds = 0, upToDate = 0;
  long firstRss = -1, lastRss = -1, maxRss = 0, minFiles = 1 << 30, maxFiles = 0;
  std::printf("%8s %10s %6s %8s %8s %8s\n", "check", "rss_kb", "fds", "done", "failed",
              "feed_fail");
  {
    ConsoleCapture console;
    FeedUpdater updater(60, 10, url.c_str(), "maps", {}, 0);
    updater.setClock(&clock);
    updater.setTransferLimits(limits);
    int64_t now = 0;
    for (unsigned check = 1; check <= checks; ++check) {
      now += 60001;
      clock.setMilliseconds(now);
      updater.checkFeed();
      const std::string output = console.take();
      done += occurrences(output, "Done\n");
      failedFeeds += occurrences(output, "Error downloading RSS feed:");
      failedMaps += occurrences(output, "Error downloading ") -
                    occurrences(output, "Error downloading RSS feed:");
      upToDate += occurrences(output, "All maps up to date!");
      if (check % sampleEvery == 0 || check == 1) {
        const long rss = residentKilobytes();
        const long files = openFiles();
        // The first samples include the warm-up of the libraries' caches.
        if (check == sampleEvery) firstRss = rss;
        lastRss = rss;
        if (rss > maxRss) maxRss = rss;
        if (check >= sampleEvery && files < minFiles) minFiles = files;
        if (check >= sampleEvery && files > maxFiles) maxFiles = files;
        std::printf("%8u %10ld %6ld %8u %8u %8u\n", check, rss, files, done, failedMaps,
                    failedFeeds);
        std::fflush(stdout);
      }
    }
  }
  std::printf("checks %u: maps done %u, map downloads failed %u, feeds failed %u, up to date %u\n",
              checks, done, failedMaps, failedFeeds, upToDate);
  std::printf("rss_kb from check %u to %u: %ld -> %ld (max %ld); open files %ld..%ld\n",
              sampleEvery, checks, firstRss, lastRss, maxRss, minFiles, maxFiles);
  return 0;
}
