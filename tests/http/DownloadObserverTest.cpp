#include "http/DownloadObserver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "http/HttpFetcher.h"
#include "net/SocketFactory.h"
#include "support/files/TempDir.h"
#include "support/servers/ScriptedServer.h"

namespace {

// Keeps every call, so a test can see what a progress display would be told.
class RecordingObserver : public DownloadObserver {
 public:
  void beginBody(bool known, uint64_t declared) override {
    ++begins;
    lengthKnown = known;
    length = declared;
    if (ends != 0) outOfOrder = true;
  }
  void reportBody(uint64_t received) override {
    if (begins != 1 || ends != 0) outOfOrder = true;
    // Each report counts the whole body so far.
    if (!reports.empty() && received <= reports.back()) outOfOrder = true;
    reports.push_back(received);
  }
  void endBody() override { ++ends; }

  int begins = 0;
  int ends = 0;
  bool lengthKnown = false;
  uint64_t length = 0;
  std::vector<uint64_t> reports;
  bool outOfOrder = false;
};

const std::string Body(100000, 'b');

struct Case {
  const char* name;
  std::string header;  // empty: the server is not reached
  std::string body;
  bool succeeds;
  bool bodyStarts;
  bool lengthKnown;
  uint64_t length;
  uint64_t received;
};

// The fetcher tells the observer about the body of every 200 answer, from its
// start to its end on every path, and about nothing else.
TEST(DownloadObserverTest, IsToldAboutEveryBodyFromStartToEnd) {
  const Case cases[] = {
      {"declared length", "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n", Body, true, true,
       true, 100000, 100000},
      {"no length", "HTTP/1.0 200 OK\r\n\r\n", Body, true, true, false, 0, 100000},
      {"cut short", "HTTP/1.0 200 OK\r\nContent-Length: 200000\r\n\r\n", Body, false, true, true,
       200000, 100000},
      // Told the decoded bytes, not the chunk framing.
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
       "186A0\r\n" + Body + "\r\n0\r\n\r\n", true, true, false, 0, 100000},
      {"empty body", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", "", true, true, true, 0, 0},
      {"not found", "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\n", "not found", false,
       false, false, 0, 0},
      {"bad header", "HTTP/9 200 OK\r\n\r\n", Body, false, false, false, 0, 0},
      {"nobody listening", "", "", false, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    SocketFactory factory;
    HttpFetcher fetcher(&factory);
    RecordingObserver observer;
    fetcher.setObserver(&observer);
    ScriptedServer server;
    std::string url = "http://127.0.0.1:" + std::to_string(findClosedPort()) + "/map";
    if (!c.header.empty()) {
      server.readRequest().send(c.header).send(c.body, 4096);
      server.start();
      url = server.url("/map");
    }
    EXPECT_EQ(fetcher.download(url.c_str(), dir.file("map").c_str()), c.succeeds)
        << c.name << ": " << fetcher.getErrorText();
    if (!c.header.empty()) server.finish();

    EXPECT_FALSE(observer.outOfOrder) << c.name;
    EXPECT_EQ(observer.begins, c.bodyStarts ? 1 : 0) << c.name;
    EXPECT_EQ(observer.ends, c.bodyStarts ? 1 : 0) << c.name;
    if (!c.bodyStarts) {
      EXPECT_TRUE(observer.reports.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(observer.lengthKnown, c.lengthKnown) << c.name;
    EXPECT_EQ(observer.length, c.length) << c.name;
    const uint64_t last = observer.reports.empty() ? 0 : observer.reports.back();
    EXPECT_EQ(last, c.received) << c.name;
  }
}

}  // namespace
