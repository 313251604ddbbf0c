// HttpBody: the body of a 200 answer, pulled by its caller one receive at a
// time, its framing and content coding undone on the way to the caller's
// sink, and judged complete or not at its end.

#include "http/HttpBody.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "http/HttpFetcher.h"
#include "net/SocketFactory.h"
#include "support/content/Compressed.h"
#include "support/servers/MapFeedServer.h"
#include "support/servers/ScriptedServer.h"

namespace {

class Collector : public BodySink {
 public:
  bool write(const char* data, size_t length) override {
    if (refuseAfter_ >= 0 && bytes_.size() + length > static_cast<size_t>(refuseAfter_)) {
      return false;
    }
    bytes_.append(data, length);
    ++pieces_;
    return true;
  }
  std::string bytes_;
  int pieces_ = 0;
  long refuseAfter_ = -1;
};

TEST(HttpBodyTest, ABodyIsHandedOnPieceByPieceAsTheCallerPullsIt) {
  const std::string body = patternOfLength(300000);
  struct Case {
    const char* name;
    std::string answer;
  };
  std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (size_t at = 0; at < body.size(); at += 70000) {
    const std::string piece = body.substr(at, 70000);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    chunked += size + piece + "\r\n";
  }
  chunked += "0\r\n\r\n";
  const Case cases[] = {
      {"sized", "HTTP/1.0 200 OK\r\nContent-Length: 300000\r\n\r\n" + body},
      {"chunked", chunked},
      {"until close", "HTTP/1.0 200 OK\r\n\r\n" + body},
      {"gzip", "HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n\r\n" +
                   Compressed::of(body, Compressed::Form::Gzip)},
  };
  for (const Case& testCase : cases) {
    ScriptedServer server;
    server.readRequest().send(testCase.answer, 10000);
    server.start();
    SocketFactory factory;
    HttpFetcher fetcher(&factory);
    std::unique_ptr<HttpBody> pulled = fetcher.openBody(server.url("/m.map").c_str());
    ASSERT_NE(pulled, nullptr) << testCase.name << ": " << fetcher.getErrorText();
    EXPECT_EQ(pulled->isSizeKnown(), std::string(testCase.name) == "sized") << testCase.name;
    Collector sink;
    int receives = 0;
    while (pulled->receive(&sink)) ++receives;
    EXPECT_TRUE(pulled->finish()) << testCase.name << ": " << fetcher.getErrorText();
    EXPECT_TRUE(sink.bytes_ == body) << testCase.name;
    EXPECT_GT(receives, 1) << testCase.name;  // one receive at a time, not all at once
    pulled.reset();
    server.finish();
  }
}

TEST(HttpBodyTest, TheEndOfABodyTellsWhetherItIsComplete) {
  struct Case {
    const char* name;
    std::string answer;
    long refuseAfter;
    std::string error;
  };
  const Case cases[] = {
      {"cut short", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n12345", -1,
       "File shorter than announced by server"},
      {"chunked, cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", -1,
       "Chunked answer cut short"},
      {"sink refuses", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n1234567890", 4,
       "Failed writing destination file"},
  };
  for (const Case& testCase : cases) {
    ScriptedServer server;
    server.readRequest().send(testCase.answer);
    server.start();
    SocketFactory factory;
    HttpFetcher fetcher(&factory);
    std::unique_ptr<HttpBody> pulled = fetcher.openBody(server.url("/m.map").c_str());
    ASSERT_NE(pulled, nullptr) << testCase.name << ": " << fetcher.getErrorText();
    Collector sink;
    sink.refuseAfter_ = testCase.refuseAfter;
    while (pulled->receive(&sink)) {
    }
    EXPECT_FALSE(pulled->finish()) << testCase.name;
    EXPECT_EQ(fetcher.getErrorText(), testCase.error) << testCase.name;
    pulled.reset();
    server.finish();
  }
}

TEST(HttpBodyTest, AnAnswerThatIsNoBodyToReadGivesNone) {
  ScriptedServer server;
  server.readRequest().send("HTTP/1.0 404 Not Found\r\n\r\nmissing");
  server.start();
  SocketFactory factory;
  HttpFetcher fetcher(&factory);
  EXPECT_EQ(fetcher.openBody(server.url("/m.map").c_str()), nullptr);
  EXPECT_STREQ(fetcher.getErrorText(), "404 - Not Found");
  server.finish();
}

}  // namespace
