// Times one download through HttpFetcher alone, the path a map takes from the
// socket to the disk (fsync included), without the check around it.
//
//   download_timer URL TARGET [SHA256 SIZE]
//
// With SHA256 and SIZE the body is checked against them as it streams, as a
// feed item's sha256 and size have it checked (BodyCheck).
//
// Starts the XML library first, as the tool does, so that the process holds
// what the tool's holds and its peak RSS compares with the tool's floor.
// Prints "download SECONDS"; a failed download prints the fetcher's reason
// and exits with 1.

#include <chrono>
#include <cstdio>
#include <string>

#include "http/BodyCheck.h"
#include "http/HttpFetcher.h"
#include "net/SocketFactory.h"
#include "platform/FileSystem.h"
#include "xml/XmlLibrary.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: %s URL TARGET [SHA256 SIZE]\n", argv[0]);
    return 2;
  }
  if (!XmlLibrary::initialize()) return 1;
  SocketFactory factory;
  HttpFetcher fetcher(&factory);
  BodyCheck check;
  if (argc == 5) {
    unsigned char digest[BodyCheck::DigestSize];
    uint64_t size = 0;
    if (!BodyCheck::parseSha256(argv[3], digest) || !BodyCheck::parseSize(argv[4], &size)) {
      std::fprintf(stderr, "not a sha256 and a size: %s %s\n", argv[3], argv[4]);
      return 2;
    }
    check.expectSha256(digest);
    check.expectSize(size);
  }
  const auto start = std::chrono::steady_clock::now();
  std::string temporary;
  bool fetched = fetcher.downloadToTemporary(argv[1], argv[2], temporary, &check);
  if (fetched && !FileSystem::replaceFile(temporary.c_str(), argv[2])) {
    FileSystem::removeFile(temporary.c_str());
    fetched = false;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!fetched) {
    std::fprintf(stderr, "download failed: %s\n", fetcher.getErrorText());
    return 1;
  }
  std::printf("download %.6f\n", elapsed.count());
  return 0;
}
