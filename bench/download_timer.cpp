// Times one download through HttpFetcher alone, the path a map takes from the
// socket to the disk (fsync included), without the check around it.
//
//   download_timer URL TARGET
//
// Starts the XML library first, as the tool does, so that the process holds
// what the tool's holds and its peak RSS compares with the tool's floor.
// Prints "download SECONDS"; a failed download prints the fetcher's reason
// and exits with 1.

#include <chrono>
#include <cstdio>

#include "http/HttpFetcher.h"
#include "net/SocketFactory.h"
#include "xml/XmlLibrary.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s URL TARGET\n", argv[0]);
    return 2;
  }
  if (!XmlLibrary::initialize()) return 1;
  SocketFactory factory;
  HttpFetcher fetcher(&factory);
  const auto start = std::chrono::steady_clock::now();
  const bool fetched = fetcher.download(argv[1], argv[2]);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!fetched) {
    std::fprintf(stderr, "download failed: %s\n", fetcher.getErrorText());
    return 1;
  }
  std::printf("download %.6f\n", elapsed.count());
  return 0;
}
