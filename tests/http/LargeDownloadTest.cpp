#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "http/HttpFetcher.h"
#include "net/SocketFactory.h"
#include "support/files/TempDir.h"
#include "support/servers/MapFeedServer.h"

namespace {

TEST(LargeDownloadTest, HundredMebibytesArriveByteForByte) {
  const std::string content = patternOfLength(100u << 20);
  MapFeedServer server;
  server.setFile("/big.map", content);
  TempDir dir;
  dir.write("big.map", "previous version");
  SocketFactory factory;
  HttpFetcher fetcher(&factory);
  ASSERT_TRUE(fetcher.download(server.url("/big.map").c_str(), dir.file("big.map").c_str()))
      << fetcher.getErrorText();
  const std::string received = dir.read("big.map");
  ASSERT_EQ(received.size(), content.size());
  EXPECT_TRUE(received == content);
  EXPECT_EQ(dir.listing(), "big.map\n");
}

}  // namespace
