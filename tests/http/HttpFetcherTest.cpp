#include "http/HttpFetcher.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "http/ContentDecoder.h"
#include "http/TransferProgress.h"
#include "net/SocketFactory.h"
#include "platform/FileSystem.h"
#include "platform/HostResolver.h"
#include "platform/TempFiles.h"
#include "support/clocks/ManualClock.h"
#include "support/content/Compressed.h"
#include "support/files/TempDir.h"
#include "support/process/WineHost.h"
#include "support/servers/ScriptedServer.h"

namespace {

const std::string OldContent = "OLD MAP CONTENT\n";

std::string expectedRequest(const std::string& path, unsigned short port) {
  return "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nUser-Agent: KORVEL_SERVER_10\r\n\r\n";
}

// Bytes 0..255 over and over, CR, LF and NUL included.
std::string binaryBody(size_t length) {
  std::string body(length, '\0');
  for (size_t i = 0; i < length; ++i) body[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return body;
}

class HttpFetcherTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_.write("map.bsp", OldContent); }
  // The fetcher's transfer limit from now on; the other limits are the program's.
  void setTransferLimit(int milliseconds) {
    TransferLimits limits;
    limits.transferMilliseconds = milliseconds;
    fetcher_.setLimits(limits);
  }

  std::string target() const { return dir_.file("map.bsp"); }

  // The target as it was and nothing else in the folder.
  void expectTargetUntouched(const std::string& label) {
    EXPECT_EQ(dir_.read("map.bsp"), OldContent) << label;
    EXPECT_EQ(dir_.listing(), "map.bsp\n") << label;
  }

  TempDir dir_;
  SocketFactory factory_;
  HttpFetcher fetcher_{&factory_};
};

TEST_F(HttpFetcherTest, DownloadsTheBodyWithTheExactRequest) {
  std::string body = binaryBody(10000);
  ScriptedServer server;
  server.readRequest().send("HTTP/1.0 200 OK\r\nContent-Length: 10000\r\n\r\n").send(body, 777);
  server.start();
  ASSERT_TRUE(fetcher_.download(server.url("/maps/a b.map").c_str(), target().c_str()))
      << fetcher_.getErrorText();
  server.finish();
  EXPECT_EQ(server.request(), expectedRequest("/maps/a%20b.map", server.port()));
  EXPECT_EQ(dir_.read("map.bsp"), body);
  EXPECT_EQ(dir_.listing(), "map.bsp\n");
  EXPECT_STREQ(fetcher_.getErrorText(), "");
}

TEST_F(HttpFetcherTest, SendsThePathEscapedOnlyWhereNeeded) {
  struct PathCase {
    std::string input;
    std::string sent;
  };
  const PathCase cases[] = {
      {"", "/"},
      {"/", "/"},
      {"/maps/a b.map", "/maps/a%20b.map"},
      {"/a%20b?x=1&y=#f", "/a%20b?x=1&y=#f"},
      {"/a\r\nX-Injected: 1", "/a%0D%0AX-Injected:%201"},
      {"/\x01\x1F\x7F\t", "/%01%1F%7F%09"},
      {"/caf\xC3\xA9\\x", "/caf%C3%A9\\x"},
      {"/maps/Fj\xC3\xB6rd%20Pass.map", "/maps/Fj%C3%B6rd%20Pass.map"},
      {"/maps/Fj%C3%B6rd%20Pass.map", "/maps/Fj%C3%B6rd%20Pass.map"},
      {"/feed?name=\xC3\xB6&time=1", "/feed?name=%C3%B6&time=1"},
      {"/\x80\xFF", "/%80%FF"},
  };
  for (const PathCase& testCase : cases) {
    ScriptedServer server;
    server.readRequest().send("HTTP/1.0 200 OK\r\n\r\nok");
    server.start();
    EXPECT_TRUE(fetcher_.download(server.url(testCase.input).c_str(), target().c_str()))
        << testCase.input;
    server.finish();
    EXPECT_EQ(server.request(), expectedRequest(testCase.sent, server.port())) << testCase.input;
  }
}

// Answers 400, as Node's parser does, to a request line with a byte above 127,
// and 404 to any other path than the one asked for.
std::string answerAsciiOnly(const std::string& request, const std::string& expectedLine) {
  const std::string line = request.substr(0, request.find("\r\n"));
  for (char c : line) {
    if (static_cast<unsigned char>(c) > 127) return "HTTP/1.1 400 Bad Request\r\n\r\n";
  }
  if (line != expectedLine) return "HTTP/1.1 404 Not Found\r\n\r\n";
  return "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nFj\xC3\xB6rd!!";
}

TEST_F(HttpFetcherTest, ALinkWithANonAsciiLetterReachesAServerThatRefusesRawBytes) {
  const std::string links[] = {"/maps/Fj\xC3\xB6rd Pass.map", "/maps/Fj%C3%B6rd%20Pass.map"};
  for (const std::string& link : links) {
    ScriptedServer server;
    server.readRequest().answer([](const std::string& request) {
      return answerAsciiOnly(request, "GET /maps/Fj%C3%B6rd%20Pass.map HTTP/1.0");
    });
    server.start();
    EXPECT_TRUE(fetcher_.download(server.url(link).c_str(), target().c_str()))
        << link << ": " << fetcher_.getErrorText();
    server.finish();
    EXPECT_EQ(dir_.read("map.bsp"), "Fj\xC3\xB6rd!!") << link;
  }
}

TEST_F(HttpFetcherTest, StopsReadingAtTheDeclaredLength) {
  ScriptedServer server;
  server.readRequest().send("HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\n12345678");
  server.start();
  ASSERT_TRUE(fetcher_.download(server.url("/x").c_str(), target().c_str()));
  EXPECT_EQ(dir_.read("map.bsp"), "12345");
}

TEST_F(HttpFetcherTest, ABodyIsCompleteOnceItsDeclaredLengthArrived) {
  struct EndCase {
    std::string name;
    std::function<void(ScriptedServer&)> script;
    std::string body;
  };
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string body = binaryBody(5000);
  const std::string sized = ok + "Content-Length: 5000\r\n\r\n" + body;
  const std::string chunked =
      ok + "Transfer-Encoding: chunked\r\n\r\n1388\r\n" + body + "\r\n0\r\n\r\n";
  const EndCase cases[] = {
      {"reset after the body",
       [&](ScriptedServer& s) { s.readRequest().send(sized).pause(50).reset(); }, body},
      // As a server does that answers before it read the request and then
      // closes: its system resets the connection over the unread bytes.
      {"answered before the request was read, then reset",
       [&](ScriptedServer& s) { s.send(sized).pause(50).reset(); }, body},
      {"held open after the body",
       [&](ScriptedServer& s) { s.readRequest().send(sized).waitForPeerClose(); }, body},
      {"held open after an empty body",
       [&](ScriptedServer& s) {
         s.readRequest().send(ok + "Content-Length: 0\r\n\r\n").waitForPeerClose();
       },
       ""},
      {"held open after the last chunk",
       [&](ScriptedServer& s) { s.readRequest().send(chunked, 1000).waitForPeerClose(); }, body},
      {"reset after the last chunk",
       [&](ScriptedServer& s) { s.readRequest().send(chunked).pause(50).reset(); }, body},
  };
  // A peer holding the connection would otherwise be waited for a whole minute.
  setTransferLimit(3000);
  for (const EndCase& testCase : cases) {
    ScriptedServer server;
    testCase.script(server);
    server.start();
    EXPECT_TRUE(fetcher_.download(server.url("/x").c_str(), target().c_str()))
        << testCase.name << ": " << fetcher_.getErrorText();
    server.finish();
    EXPECT_EQ(dir_.read("map.bsp"), testCase.body) << testCase.name;
    EXPECT_EQ(dir_.listing(), "map.bsp\n") << testCase.name;
  }
}

TEST_F(HttpFetcherTest, NeverTouchesAFileWithATemporaryName) {
  // Names a temporary file could have: the fixed one of earlier versions and
  // ones of today's shape.
  const std::string names[] = {"map.bsp.part", "map.bsp.ktmp-Ab12Cd", "map.bsp.ktmp-XXXXXX"};
  for (const std::string& name : names) dir_.write(name, "not the tool's: " + name);
  const std::string bodies[] = {"HTTP/1.0 200 OK\r\n\r\nnew",
                                "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nshort"};
  for (const std::string& answer : bodies) {
    ScriptedServer server;
    server.readRequest().send(answer);
    server.start();
    fetcher_.download(server.url("/x").c_str(), target().c_str());
    server.finish();
    for (const std::string& name : names) {
      EXPECT_EQ(dir_.read(name), "not the tool's: " + name) << name << " after " << answer;
    }
    EXPECT_EQ(dir_.listing(), "map.bsp\nmap.bsp.ktmp-Ab12Cd\nmap.bsp.ktmp-XXXXXX\nmap.bsp.part\n")
        << answer;
  }
  EXPECT_EQ(dir_.read("map.bsp"), "new");
}

TEST_F(HttpFetcherTest, DownloadToTemporaryLeavesTheBodyBesideTheTarget) {
  ScriptedServer server;
  server.readRequest().send("HTTP/1.0 200 OK\r\n\r\nnew body");
  server.start();
  std::string temporary;
  ASSERT_TRUE(fetcher_.downloadToTemporary(server.url("/x").c_str(), target().c_str(), temporary));
  server.finish();
  const std::string name = temporary.substr(temporary.rfind('/') + 1);
  EXPECT_TRUE(TempFiles::isTempNameOf(name, "map.bsp")) << name;
  EXPECT_EQ(readFile(temporary), "new body");
  EXPECT_EQ(dir_.read("map.bsp"), OldContent);
  EXPECT_EQ(dir_.listing(), "map.bsp\n" + name + "\n");
}

// A connection that hands out its answer one byte per receive and moves the
// test clock on by a fixed step before each byte, as a slow server would.
class TricklingConnection : public TcpConnection {
 public:
  TricklingConnection(std::string answer, ManualClock* clock, std::vector<int64_t> steps)
      : answer_(std::move(answer)), clock_(clock), steps_(std::move(steps)) {}
  bool connect(const char*, unsigned short) override { return true; }
  int send(const char*, int length) override { return length; }
  int receive(char* buffer, int size) override {
    if (position_ >= answer_.size() || size < 1) return -1;
    // Step i applies to the bytes from i * 1000 on; the last one to the rest.
    const size_t step = std::min(position_ / 1000, steps_.size() - 1);
    now_ += steps_[step];
    clock_->setMilliseconds(now_);
    buffer[0] = answer_[position_++];
    return 1;
  }

 private:
  std::string answer_;
  ManualClock* clock_;
  std::vector<int64_t> steps_;
  size_t position_ = 0;
  int64_t now_ = 0;
};

class TricklingFactory : public SocketFactory {
 public:
  TricklingFactory(std::string answer, ManualClock* clock, std::vector<int64_t> steps)
      : answer_(std::move(answer)), clock_(clock), steps_(std::move(steps)) {}
  TcpConnection* createConnection() override {
    return new TricklingConnection(answer_, clock_, steps_);
  }

 private:
  std::string answer_;
  ManualClock* clock_;
  std::vector<int64_t> steps_;
};

TEST_F(HttpFetcherTest, ATransferWithoutRealProgressIsAbandoned) {
  struct SlowCase {
    std::string name;
    std::string answer;
    std::vector<int64_t> steps;  // milliseconds before each byte, per thousand bytes
    std::string error;
  };
  const std::string ok = "HTTP/1.0 200 OK\r\n";
  const std::string longHeader = ok + "X: " + std::string(2000, 'x') + "\r\n\r\n";
  const std::string body(5000, 'b');
  // A fake connection never reports an orderly close, so a transfer that is
  // not abandoned ends as a lost connection once its bytes run out.
  const SlowCase cases[] = {
      {"header at 1 byte per second", longHeader, {1000}, "Transfer too slow"},
      {"body at 1 byte per second", ok + "\r\n" + body, {0, 1000}, "Transfer too slow"},
      {"body at 20 bytes per second", ok + "\r\n" + body, {50}, "Transfer too slow"},
      {"header at 20 bytes per second", longHeader, {50}, "Transfer too slow"},
      {"fast start, then 1 byte every 10 s",
       ok + "\r\n" + body,
       {0, 0, 10000},
       "Transfer too slow"},
      {"one full minute per 1,000 bytes", ok + "\r\n" + body, {60}, "Transfer too slow"},
  };
  for (const SlowCase& testCase : cases) {
    ManualClock clock;
    TricklingFactory factory(testCase.answer, &clock, testCase.steps);
    HttpFetcher fetcher(&factory);
    fetcher.setClock(&clock);
    EXPECT_FALSE(fetcher.download("http://mapsrv/x", target().c_str())) << testCase.name;
    EXPECT_EQ(fetcher.getErrorText(), testCase.error) << testCase.name;
    expectTargetUntouched(testCase.name);
  }
}

// A connection whose answer arrives at a steady rate, in receives of up to
// 100 bytes, the test clock showing when each arrived.
class SteadyConnection : public TcpConnection {
 public:
  SteadyConnection(std::string answer, ManualClock* clock, int64_t bytesPerSecond)
      : answer_(std::move(answer)), clock_(clock), rate_(bytesPerSecond) {}
  bool connect(const char*, unsigned short) override { return true; }
  int send(const char*, int length) override { return length; }
  int receive(char* buffer, int size) override {
    if (position_ >= answer_.size() || size < 1) return -1;
    size_t count = std::min({answer_.size() - position_, static_cast<size_t>(size), size_t{100}});
    std::memcpy(buffer, answer_.data() + position_, count);
    position_ += count;
    clock_->setMilliseconds(static_cast<int64_t>(position_) * 1000 / rate_);
    return static_cast<int>(count);
  }

 private:
  std::string answer_;
  ManualClock* clock_;
  int64_t rate_;
  size_t position_ = 0;
};

class SteadyFactory : public SocketFactory {
 public:
  SteadyFactory(std::string answer, ManualClock* clock, int64_t bytesPerSecond)
      : answer_(std::move(answer)), clock_(clock), rate_(bytesPerSecond) {}
  TcpConnection* createConnection() override {
    return new SteadyConnection(answer_, clock_, rate_);
  }

 private:
  std::string answer_;
  ManualClock* clock_;
  int64_t rate_;
};

TEST_F(HttpFetcherTest, ATransferBelowOneKibibyteASecondIsAbandoned) {
  struct RateCase {
    int64_t bytesPerSecond;
    size_t bodyLength;
    bool kept;
  };
  // Each body lasts well over the 60 s window at its rate.
  const RateCase cases[] = {
      {18, 5000, false},   {1000, 90000, false},   {1023, 90000, false},
      {1100, 90000, true}, {50000, 5000000, true},
  };
  for (const RateCase& testCase : cases) {
    ManualClock clock;
    const std::string body = binaryBody(testCase.bodyLength);
    SteadyFactory factory(
        "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
        &clock, testCase.bytesPerSecond);
    HttpFetcher fetcher(&factory);
    fetcher.setClock(&clock);
    EXPECT_EQ(fetcher.download("http://mapsrv/x", target().c_str()), testCase.kept)
        << testCase.bytesPerSecond;
    if (testCase.kept) {
      EXPECT_EQ(dir_.read("map.bsp"), body) << testCase.bytesPerSecond;
      dir_.write("map.bsp", OldContent);
    } else {
      EXPECT_STREQ(fetcher.getErrorText(), "Transfer too slow") << testCase.bytesPerSecond;
      expectTargetUntouched(std::to_string(testCase.bytesPerSecond));
    }
  }
}

TEST_F(HttpFetcherTest, AServerTricklingBytesIsAbandonedWithShortenedLimits) {
  TransferLimits limits;
  limits.progressWindowMilliseconds = 200;
  limits.progressMinimumBytes = 1024;
  fetcher_.setLimits(limits);
  ScriptedServer server;
  server.readRequest().send("HTTP/1.0 200 OK\r\n\r\n");
  for (int i = 0; i < 60; ++i) server.send("b").pause(20);
  server.start();
  EXPECT_FALSE(fetcher_.download(server.url("/x").c_str(), target().c_str()));
  EXPECT_STREQ(fetcher_.getErrorText(), "Transfer too slow");
  server.finish();
  expectTargetUntouched("trickle");
}

TEST_F(HttpFetcherTest, ASuccessKeepsTheEarlierFailureText) {
  ScriptedServer server;
  server.readRequest().send("HTTP/1.0 404 Not Found\r\n\r\n");
  server.start();
  EXPECT_FALSE(fetcher_.download(server.url("/x").c_str(), target().c_str()));
  server.finish();
  ScriptedServer second;
  second.readRequest().send("HTTP/1.0 200 OK\r\n\r\nbody");
  second.start();
  EXPECT_TRUE(fetcher_.download(second.url("/x").c_str(), target().c_str()));
  EXPECT_STREQ(fetcher_.getErrorText(), "404 - Not Found");
  EXPECT_EQ(dir_.read("map.bsp"), "body");
}

struct ServerCase {
  std::string name;
  std::function<void(ScriptedServer&)> script;
  std::string error;
  bool stalls = false;  // the server stops sending: the receive time-out is shortened
};

TEST_F(HttpFetcherTest, FailuresLeaveTheTargetAsItWas) {
  const std::string ok = "HTTP/1.0 200 OK\r\n";
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string reason(300, 'r');
  const std::string gzipped =
      Compressed::of("<map>" + std::string(5000, 'm') + "</map>", Compressed::Form::Gzip);
  const std::string bomb = Compressed::of(std::string(16u << 20, '\0'), Compressed::Form::Gzip);
  const ServerCase cases[] = {
      {"404", [](ScriptedServer& s) { s.readRequest().send("HTTP/1.0 404 Not Found\r\n\r\n"); },
       "404 - Not Found"},
      {"301",
       [](ScriptedServer& s) {
         s.readRequest().send(
             "HTTP/1.1 301 Moved Permanently\r\nLocation: http://127.0.0.1/y\r\n\r\n");
       },
       "301 - Moved Permanently"},
      {"206", [](ScriptedServer& s) { s.readRequest().send("HTTP/1.1 206 Partial\r\n\r\nab"); },
       "206 - Partial"},
      {"204", [](ScriptedServer& s) { s.readRequest().send("HTTP/1.1 204 No Content\r\n\r\n"); },
       "204 - No Content"},
      {"long reason",
       [&](ScriptedServer& s) { s.readRequest().send("HTTP/1.0 500 " + reason + "\r\n\r\n"); },
       "500 - " + reason.substr(0, 127 - 6)},
      {"HTTP/2.0", [](ScriptedServer& s) { s.readRequest().send("HTTP/2.0 200 OK\r\n\r\nab"); },
       "Parsing response failed"},
      {"no reason", [](ScriptedServer& s) { s.readRequest().send("HTTP/1.0 200\r\n\r\nab"); },
       "Parsing response failed"},
      {"header never ends",
       [&](ScriptedServer& s) { s.readRequest().send(ok + "X: " + std::string(70000, 'x')); },
       "Failed reading out response"},
      {"header one byte over 64 KiB",
       [&](ScriptedServer& s) {
         s.readRequest().send(ok + "X: " + std::string(65536 - ok.size() - 7 + 1, 'x') +
                              "\r\n\r\nbody");
       },
       "Failed reading out response"},
      {"Content-Length of two values",
       [&](ScriptedServer& s) {
         s.readRequest().send(ok + "Content-Length: 4\r\nContent-Length: 5\r\n\r\nbody");
       },
       "Malformed Content-Length"},
      {"content coding that cannot be read",
       [&](ScriptedServer& s) {
         s.readRequest().send(ok + "Content-Encoding: br\r\nContent-Length: 4\r\n\r\nbody");
       },
       "Unsupported content coding: br"},
      {"gzip body cut short within its length",
       [&](ScriptedServer& s) {
         const std::string cut = gzipped.substr(0, gzipped.size() - 4);
         s.readRequest().send(ok + "Content-Encoding: gzip\r\nContent-Length: " +
                              std::to_string(cut.size()) + "\r\n\r\n" + cut);
       },
       "Compressed body cut short"},
      {"gzip body that is not gzip",
       [&](ScriptedServer& s) {
         s.readRequest().send(ok + "Content-Encoding: gzip\r\n\r\n<map>not compressed</map>");
       },
       "Malformed compressed body"},
      {"gzip bomb",
       [&](ScriptedServer& s) {
         TransferLimits limits;
         limits.maxDecodedBytes = 1u << 20;
         fetcher_.setLimits(limits);
         s.readRequest().send(ok + "Content-Encoding: gzip\r\n\r\n" + bomb);
       },
       "Decoded body too large"},
      {"Content-Length in hex",
       [&](ScriptedServer& s) { s.readRequest().send(ok + "Content-Length: 0x4\r\n\r\nbody"); },
       "Malformed Content-Length"},
      {"bare LF line ends",
       [](ScriptedServer& s) { s.readRequest().send("HTTP/1.0 200 OK\n\nbody"); },
       "Failed reading out response"},
      {"closed inside the header", [&](ScriptedServer& s) { s.readRequest().send(ok); },
       "Failed reading out response"},
      {"closed before reading the request", [](ScriptedServer&) {}, "Failed reading out response"},
      {"stalls inside the header",
       [&](ScriptedServer& s) { s.readRequest().send(ok).waitForPeerClose(); },
       "Failed reading out response", true},
      {"stalls inside the body",
       [&](ScriptedServer& s) { s.readRequest().send(ok + "\r\npartial").waitForPeerClose(); },
       "No data received for 200 ms", true},
      {"stalls inside a body of known length",
       [&](ScriptedServer& s) {
         s.readRequest().send(ok + "Content-Length: 100\r\n\r\npartial").waitForPeerClose();
       },
       "No data received for 200 ms", true},
      {"reset inside the body",
       [&](ScriptedServer& s) {
         s.readRequest().send(ok + "Content-Length: 100000\r\n\r\n" + std::string(5000, 'b'));
         s.pause(50).reset();
       },
       "Connection lost while receiving file"},
      {"body short of its Content-Length",
       [&](ScriptedServer& s) { s.readRequest().send(ok + "Content-Length: 10\r\n\r\n123456789"); },
       "File shorter than announced by server"},
      {"chunked answer closed before its last chunk",
       [&](ScriptedServer& s) { s.readRequest().send(chunked + "5\r\nab"); },
       "Chunked answer cut short"},
      {"chunked answer closed before its trailer ended",
       [&](ScriptedServer& s) { s.readRequest().send(chunked + "2\r\nab\r\n0\r\nX: 1\r\n"); },
       "Chunked answer cut short"},
      {"chunked answer reset before its last chunk",
       [&](ScriptedServer& s) { s.readRequest().send(chunked + "2\r\nab\r\n").pause(50).reset(); },
       "Connection lost while receiving file"},
      {"chunked answer with a size that is no number",
       [&](ScriptedServer& s) { s.readRequest().send(chunked + "2\r\nab\r\nzz\r\n"); },
       "Malformed chunked answer: bad chunk size"},
      {"chunked answer whose data runs past its size",
       [&](ScriptedServer& s) { s.readRequest().send(chunked + "2\r\nabc\r\n0\r\n\r\n"); },
       "Malformed chunked answer: chunk data not followed by CR LF"},
      {"chunked answer with an endless size line",
       [&](ScriptedServer& s) {
         s.readRequest().send(chunked + "2;" + std::string(5000, 'e') + "\r\nab\r\n0\r\n\r\n");
       },
       "Malformed chunked answer: chunk size line too long"},
      {"gzip transfer coding",
       [&](ScriptedServer& s) {
         s.readRequest().send(ok + "Transfer-Encoding: gzip\r\n\r\n\x1F\x8B");
       },
       "Unsupported transfer coding: gzip"},
      {"gzip under chunked",
       [&](ScriptedServer& s) {
         s.readRequest().send(ok + "Transfer-Encoding: gzip, chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n");
       },
       "Unsupported transfer coding: gzip"},
  };
  for (const ServerCase& testCase : cases) {
    setTransferLimit(testCase.stalls ? 200 : TransferLimits().transferMilliseconds);
    ScriptedServer server;
    testCase.script(server);
    server.start();
    EXPECT_FALSE(fetcher_.download(server.url("/x").c_str(), target().c_str())) << testCase.name;
    // Wine's recv reports the reset as an orderly close: the download still
    // fails, as a short body.
    if (testCase.name.find("reset") == std::string::npos || !runsUnderWine()) {
      EXPECT_EQ(fetcher_.getErrorText(), testCase.error) << testCase.name;
    }
    server.finish();
    expectTargetUntouched(testCase.name);
  }
}

TEST_F(HttpFetcherTest, ACompressedBodyIsSavedDecoded) {
  struct CodingCase {
    std::string name;
    std::string fields;
    Compressed::Form form;
    bool chunked;
  };
  const CodingCase cases[] = {
      {"gzip with its length", "Content-Encoding: gzip\r\n", Compressed::Form::Gzip, false},
      {"x-gzip until the close", "Content-Encoding: x-gzip\r\n", Compressed::Form::Gzip, false},
      {"deflate, chunked", "Content-Encoding: deflate\r\n", Compressed::Form::ZlibDeflate, true},
      {"raw deflate", "Content-Encoding: Deflate\r\n", Compressed::Form::RawDeflate, false},
  };
  std::string map = "<map name=\"dust\">\n";
  while (map.size() < 200000) map += "  <tile x=\"" + std::to_string(map.size()) + "\"/>\n";
  map += "</map>\n";
  for (const CodingCase& testCase : cases) {
    const std::string coded = Compressed::of(map, testCase.form);
    std::string answer = "HTTP/1.1 200 OK\r\n" + testCase.fields;
    if (testCase.chunked) {
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", coded.size());
      answer += "Transfer-Encoding: chunked\r\n\r\n" + std::string(size) + coded + "\r\n0\r\n\r\n";
    } else if (testCase.name.find("length") != std::string::npos) {
      answer += "Content-Length: " + std::to_string(coded.size()) + "\r\n\r\n" + coded;
    } else {
      answer += "\r\n" + coded;
    }
    ScriptedServer server;
    server.readRequest().send(answer, 1500);
    server.start();
    EXPECT_TRUE(fetcher_.download(server.url("/x").c_str(), target().c_str()))
        << testCase.name << ": " << fetcher_.getErrorText();
    server.finish();
    EXPECT_TRUE(dir_.read("map.bsp") == map) << testCase.name;
    EXPECT_EQ(dir_.listing(), "map.bsp\n") << testCase.name;
    // A map request offers no coding.
    EXPECT_EQ(server.request().find("Accept-Encoding"), std::string::npos) << testCase.name;
  }
}

TEST_F(HttpFetcherTest, A304AnswersOnlyAConditionalRequestAndLeavesTheFileAsItWas) {
  const std::string notModified = "HTTP/1.1 304 Not Modified\r\nETag: \"v2\"\r\n\r\n";
  ScriptedServer plain;
  plain.readRequest().send(notModified);
  plain.start();
  EXPECT_FALSE(fetcher_.download(plain.url("/feed").c_str(), target().c_str()));
  EXPECT_STREQ(fetcher_.getErrorText(), "304 - Not Modified");
  plain.finish();

  CacheValidators known;
  known.lastModified = "Fri, 18 Dec 2026 09:30:00 GMT";
  known.entityTag = "\"v1\"";
  CacheValidators received;
  std::string temporary;
  ScriptedServer conditional;
  conditional.readRequest().send(notModified);
  conditional.start();
  EXPECT_EQ(fetcher_.downloadIfChanged(conditional.url("/feed").c_str(), target().c_str(), known,
                                       &received, temporary),
            HttpFetcher::Outcome::NotModified);
  EXPECT_EQ(temporary, "");
  conditional.finish();
  EXPECT_STREQ(fetcher_.getErrorText(), "304 - Not Modified");
  EXPECT_EQ(received.entityTag, "\"v2\"");
  expectTargetUntouched("304");
  EXPECT_EQ(
      conditional.request(),
      "GET /feed HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(conditional.port()) +
          "\r\nUser-Agent: KORVEL_SERVER_10\r\nAccept-Encoding: gzip\r\n"
          "If-Modified-Since: Fri, 18 Dec 2026 09:30:00 GMT\r\nIf-None-Match: \"v1\"\r\n\r\n");

  // Validators with control bytes are not kept to be sent back.
  ScriptedServer odd;
  odd.readRequest().send("HTTP/1.1 200 OK\r\nETag: \"a\x01b\"\r\nLast-Modified: " +
                         std::string(300, 'x') + "\r\nContent-Length: 2\r\n\r\nok");
  odd.start();
  EXPECT_EQ(fetcher_.downloadIfChanged(odd.url("/feed").c_str(), target().c_str(),
                                       CacheValidators(), &received, temporary),
            HttpFetcher::Outcome::Downloaded);
  odd.finish();
  EXPECT_TRUE(received.isEmpty());
  // The body waits beside the target for the caller to read it and put it in place.
  EXPECT_EQ(readFile(temporary), "ok");
  ASSERT_TRUE(FileSystem::replaceFile(temporary.c_str(), target().c_str()));
  EXPECT_EQ(dir_.read("map.bsp"), "ok");
}

TEST_F(HttpFetcherTest, ThroughAProxyTheRequestCarriesTheAbsoluteUriAndTheProxysCredentials) {
  ScriptedServer proxy;
  proxy.readRequest().send("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nproxy");
  proxy.start();
  const std::string proxyUrl =
      "http://Aladdin:open%20sesame@127.0.0.1:" + std::to_string(proxy.port()) + "/";
  fetcher_.setProxy(ProxySettings(proxyUrl.c_str(), "direct.test"));
  ASSERT_TRUE(fetcher_.download("http://maps.test:8080/maps/a b.map", target().c_str()))
      << fetcher_.getErrorText();
  proxy.finish();
  EXPECT_EQ(proxy.request(),
            "GET http://maps.test:8080/maps/a%20b.map HTTP/1.0\r\nHost: maps.test:8080\r\n"
            "User-Agent: KORVEL_SERVER_10\r\n"
            "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n");
  EXPECT_EQ(dir_.read("map.bsp"), "proxy");

  // A host in no_proxy is asked directly.
  ScriptedServer direct;
  direct.readRequest().send("HTTP/1.0 200 OK\r\n\r\ndirect");
  direct.start();
  fetcher_.setProxy(ProxySettings(proxyUrl.c_str(), "localhost, 127.0.0.1"));
  ASSERT_TRUE(fetcher_.download(direct.url("/x").c_str(), target().c_str()));
  direct.finish();
  EXPECT_EQ(direct.request(), expectedRequest("/x", direct.port()));
}

TEST_F(HttpFetcherTest, AProxyThatFailsIsNamedWithoutItsCredentials) {
  const unsigned short closed = findClosedPort();
  struct ProxyCase {
    std::string name;
    std::string proxyUrl;
    std::function<void(ScriptedServer&)> script;  // null: no server
    std::string error;
  };
  ScriptedServer refusing;
  const std::string refusingName = "127.0.0.1:" + std::to_string(refusing.port());
  const ProxyCase cases[] = {
      {"nothing listens", "http://user:secret@127.0.0.1:" + std::to_string(closed), nullptr,
       "Proxy 127.0.0.1:" + std::to_string(closed) +
           ": Failed to establish connection with server"},
      {"unknown name", "http://user:secret@no-such-proxy.invalid:3128", nullptr,
       "Proxy no-such-proxy.invalid:3128: Unable to resolve"},
      {"wants credentials", "http://user:secret@" + refusingName,
       [](ScriptedServer& s) {
         s.readRequest().send("HTTP/1.1 407 Proxy Authentication Required\r\n\r\n");
       },
       "Proxy " + refusingName + ": 407 - Proxy Authentication Required"},
      {"another scheme", "socks5://user:secret@127.0.0.1:1080", nullptr,
       "Proxy address in http_proxy not usable"},
  };
  for (const ProxyCase& testCase : cases) {
    if (testCase.script) {
      testCase.script(refusing);
      refusing.start();
    }
    fetcher_.setProxy(ProxySettings(testCase.proxyUrl.c_str(), nullptr));
    EXPECT_FALSE(fetcher_.download("http://maps.test/a.map", target().c_str())) << testCase.name;
    EXPECT_EQ(fetcher_.getErrorText(), testCase.error) << testCase.name;
    EXPECT_EQ(std::string(fetcher_.getErrorText()).find("secret"), std::string::npos)
        << testCase.name;
    if (testCase.script) refusing.finish();
    expectTargetUntouched(testCase.name);
  }
}

TEST_F(HttpFetcherTest, ABracketedIpv6LiteralIsConnectedToAndSentInTheHostLine) {
  ScriptedServer server(ScriptedServer::Loopback::Ipv6);
  server.readRequest().send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nv6");
  server.start();
  const std::string url = "http://[::1]:" + std::to_string(server.port()) + "/maps/a.map";
  ASSERT_TRUE(fetcher_.download(url.c_str(), target().c_str())) << fetcher_.getErrorText();
  server.finish();
  EXPECT_EQ(server.request(),
            "GET /maps/a.map HTTP/1.0\r\nHost: [::1]:" + std::to_string(server.port()) +
                "\r\nUser-Agent: KORVEL_SERVER_10\r\n\r\n");
  EXPECT_EQ(dir_.read("map.bsp"), "v6");
}

TEST_F(HttpFetcherTest, AHeaderOfUpTo64KiBIsRead) {
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n";
  // Header lengths as sent, blank line included.
  const size_t lengths[] = {2604, 10240, 65536};
  for (size_t length : lengths) {
    std::string fields;
    while (ok.size() + fields.size() + 2 < length) {
      const size_t room = length - ok.size() - fields.size() - 2;
      // "Set-Cookie: " and CR LF around at least one byte of value.
      const size_t value = std::min<size_t>(room >= 15 ? room - 14 : 1, 4000);
      fields += "Set-Cookie: " + std::string(value, 'c') + "\r\n";
    }
    const std::string header = ok + fields + "\r\n";
    ASSERT_EQ(header.size(), length);
    ScriptedServer server;
    server.readRequest().send(header + "body", 1000);
    server.start();
    EXPECT_TRUE(fetcher_.download(server.url("/x").c_str(), target().c_str()))
        << length << ": " << fetcher_.getErrorText();
    server.finish();
    EXPECT_EQ(dir_.read("map.bsp"), "body") << length;
  }
}

TEST_F(HttpFetcherTest, ASilentPeerIsToldInWholeSeconds) {
  setTransferLimit(2000);
  ScriptedServer server;
  server.readRequest().send("HTTP/1.0 200 OK\r\n\r\npartial").waitForPeerClose();
  server.start();
  EXPECT_FALSE(fetcher_.download(server.url("/x").c_str(), target().c_str()));
  EXPECT_STREQ(fetcher_.getErrorText(), "No data received for 2 seconds");
  server.finish();
  expectTargetUntouched("silent peer");
}

TEST_F(HttpFetcherTest, AResetEndsABodyWithoutDeclaredLengthAsAFailure) {
  if (runsUnderWine()) GTEST_SKIP() << "Wine's recv reports a peer's reset as an orderly close";
  ScriptedServer server;
  server.readRequest().send("HTTP/1.0 200 OK\r\n\r\n" + std::string(5000, 'b')).pause(50).reset();
  server.start();
  EXPECT_FALSE(fetcher_.download(server.url("/x").c_str(), target().c_str()));
  EXPECT_STREQ(fetcher_.getErrorText(), "Connection lost while receiving file");
  server.finish();
  expectTargetUntouched("reset without Content-Length");
}

TEST_F(HttpFetcherTest, AChunkedAnswerIsSavedWithoutItsFraming) {
  struct ChunkedCase {
    std::string name;
    std::string answer;
    std::string body;
  };
  const std::string body = binaryBody(70000);
  // 70000 = 0x11170: one chunk of 0x10000 and one of 0x1170, upper and lower case.
  const std::string twoChunks =
      "10000\r\n" + body.substr(0, 65536) + "\r\n1170\r\n" + body.substr(65536) + "\r\n0\r\n\r\n";
  const ChunkedCase cases[] = {
      {"HTTP/1.1 with two chunks",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + twoChunks, body},
      {"HTTP/1.0, coding in capitals, Content-Length ignored",
       "HTTP/1.0 200 OK\r\nContent-Length: 3\r\ntransfer-encoding:  CHUNKED \r\n\r\n" + twoChunks,
       body},
      {"extensions, trailers and hex in both cases",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
       "a;name=value\r\n0123456789\r\n00B ; x\r\nabcdefghijk\r\n0\r\nX-Sum: 1\r\nY: 2\r\n\r\n",
       "0123456789abcdefghijk"},
      {"an empty body", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", ""},
  };
  for (const ChunkedCase& testCase : cases) {
    ScriptedServer server;
    server.readRequest().send(testCase.answer, 999);
    server.start();
    EXPECT_TRUE(fetcher_.download(server.url("/x").c_str(), target().c_str()))
        << testCase.name << ": " << fetcher_.getErrorText();
    server.finish();
    EXPECT_EQ(dir_.read("map.bsp"), testCase.body) << testCase.name;
    EXPECT_EQ(dir_.listing(), "map.bsp\n") << testCase.name;
  }
}

TEST_F(HttpFetcherTest, ATargetFolderThatDoesNotExistIsReportedAfterTheAnswer) {
  ScriptedServer server;
  server.readRequest().send("HTTP/1.0 200 OK\r\n\r\nbody");
  server.start();
  EXPECT_FALSE(fetcher_.download(server.url("/x").c_str(), dir_.file("missing/map.bsp").c_str()));
  EXPECT_STREQ(fetcher_.getErrorText(), "Unable to write destination file");
  server.finish();
  EXPECT_EQ(server.request(), expectedRequest("/x", server.port()));
  expectTargetUntouched("missing folder");
}

#ifndef _WIN32
// Runs in a child process with a file size limit, so writes past it fail with
// EFBIG; the exit code names the first check that failed.
int downloadPastFileSizeLimit(HttpFetcher* fetcher, const TempDir& dir) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{1000, 1000};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
  ScriptedServer server;
  server.readRequest().send("HTTP/1.0 200 OK\r\n\r\n" + std::string(100000, 'b'));
  server.start();
  if (fetcher->download(server.url("/x").c_str(), dir.file("map.bsp").c_str())) return 3;
  if (std::string(fetcher->getErrorText()) != "Failed writing destination file") return 4;
  server.finish();
  if (dir.read("map.bsp") != OldContent || dir.listing() != "map.bsp\n") return 5;
  return 0;
}

#endif

TEST_F(HttpFetcherTest, AWriteFailureLeavesTheTargetAsItWas) {
#ifdef _WIN32
  GTEST_SKIP() << "needs setrlimit(RLIMIT_FSIZE) to make a write fail: Windows has no per-process "
                  "file size limit";
#else
  EXPECT_EXIT(std::_Exit(downloadPastFileSizeLimit(&fetcher_, dir_)), ::testing::ExitedWithCode(0),
              "");
#endif
}

// Counts the connections asked for, to show which failures come before any.
class CountingFactory : public SocketFactory {
 public:
  TcpConnection* createConnection() override {
    ++created;
    return SocketFactory::createConnection();
  }
  int created = 0;
};

TEST_F(HttpFetcherTest, FailuresBeforeAnyAnswer) {
  struct UrlCase {
    std::string input;
    std::string error;
    int connections;
  };
  std::string closed = "http://127.0.0.1:" + std::to_string(findClosedPort()) + "/x";
  const UrlCase cases[] = {
      {"://mapsrv/x", "Invalid URL", 0},
      {"https://127.0.0.1/x", "Unsupported protocol", 0},
      {"ftp://127.0.0.1/x", "Unsupported protocol", 0},
      {"http:///x", "No hostname within the URL", 0},
      {"", "No hostname within the URL", 0},
      {"http://127.0.0.1/" + std::string(511, ' '), "URL path too long", 0},
      {"http://no-such-host.invalid/x", "Unable to resolve", 1},
      {"http://no-such-host.invalid:8080/x", "Unable to resolve", 1},
      {"http://127.0.0.1:0/x", "Unable to resolve", 1},
      {closed, "Failed to establish connection with server", 1},
  };
  for (const UrlCase& testCase : cases) {
    CountingFactory factory;
    HttpFetcher fetcher(&factory);
    EXPECT_FALSE(fetcher.download(testCase.input.c_str(), target().c_str())) << testCase.input;
    EXPECT_EQ(fetcher.getErrorText(), testCase.error) << testCase.input;
    EXPECT_EQ(factory.created, testCase.connections) << testCase.input;
    expectTargetUntouched(testCase.input);
  }
}

// A name server that never answers; where the lookup runs in a thread of the
// test process (Windows), it returns once the test lets it go.
std::atomic<bool> lookupReleased{false};
bool unansweredLookup(const char*, std::vector<IpAddress>*) {
  while (!lookupReleased.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return false;
}

TEST_F(HttpFetcherTest, AHostNameWithoutAnswerFailsBeforeAnyRequest) {
  lookupReleased = false;
  factory_.setResolver(HostResolver(unansweredLookup));
  TransferLimits limits;
  limits.resolveMilliseconds = 200;
  fetcher_.setLimits(limits);
  EXPECT_FALSE(fetcher_.download("http://mapsrv.test/maps/a.map", target().c_str()));
  EXPECT_STREQ(fetcher_.getErrorText(), "Unable to resolve: name lookup timed out");
  lookupReleased = true;
  expectTargetUntouched("unanswered lookup");
}

TEST_F(HttpFetcherTest, APathThatJustFitsIsSent) {
  // 1 + 340 * 3 + 2 = 1023 characters once escaped.
  std::string path = "/" + std::string(340, ' ') + "ab";
  std::string sent = "/";
  for (int i = 0; i < 340; ++i) sent += "%20";
  sent += "ab";
  ScriptedServer server;
  server.readRequest().send("HTTP/1.0 404 Not Found\r\n\r\n");
  server.start();
  EXPECT_FALSE(fetcher_.download(server.url(path).c_str(), target().c_str()));
  EXPECT_STREQ(fetcher_.getErrorText(), "404 - Not Found");
  server.finish();
  EXPECT_EQ(server.request(), expectedRequest(sent, server.port()));
}

// A connection that records what the fetcher does with it instead of using the network.
class RecordingConnection : public TcpConnection {
 public:
  RecordingConnection(std::string* sent, std::string* host, unsigned short* port)
      : sent_(sent), host_(host), port_(port) {}
  bool connect(const char* host, unsigned short port) override {
    *host_ = host;
    *port_ = port;
    return true;
  }
  int send(const char* data, int length) override {
    sent_->append(data, static_cast<size_t>(length));
    return length;
  }
  int receive(char* buffer, int size) override {
    if (position_ >= answer_.size() || size < 1) return -1;
    buffer[0] = answer_[position_++];
    return 1;
  }

 private:
  std::string answer_ = "HTTP/1.0 404 Not Found\r\n\r\n";
  size_t position_ = 0;
  std::string* sent_;
  std::string* host_;
  unsigned short* port_;
};

class RecordingFactory : public SocketFactory {
 public:
  TcpConnection* createConnection() override {
    return new RecordingConnection(&sent, &host, &port);
  }
  std::string sent;
  std::string host;
  unsigned short port = 0;
};

TEST_F(HttpFetcherTest, PortEightyLeavesThePortOutOfTheHostLine) {
  struct HostCase {
    std::string input;
    std::string host;
    unsigned short port;
    std::string request;
  };
  const HostCase cases[] = {
      {"HTTP://MapSrv/Feed?x=1", "MapSrv", 80,
       "GET /Feed?x=1 HTTP/1.0\r\nHost: MapSrv\r\nUser-Agent: KORVEL_SERVER_10\r\n\r\n"},
      {"mapsrv", "mapsrv", 80,
       "GET / HTTP/1.0\r\nHost: mapsrv\r\nUser-Agent: KORVEL_SERVER_10\r\n\r\n"},
      {"http://mapsrv:80/x", "mapsrv", 80,
       "GET /x HTTP/1.0\r\nHost: mapsrv\r\nUser-Agent: KORVEL_SERVER_10\r\n\r\n"},
      {"http://MapSrv:8080/x", "MapSrv", 8080,
       "GET /x HTTP/1.0\r\nHost: MapSrv:8080\r\nUser-Agent: KORVEL_SERVER_10\r\n\r\n"},
  };
  for (const HostCase& testCase : cases) {
    RecordingFactory factory;
    HttpFetcher fetcher(&factory);
    EXPECT_FALSE(fetcher.download(testCase.input.c_str(), target().c_str())) << testCase.input;
    EXPECT_STREQ(fetcher.getErrorText(), "404 - Not Found") << testCase.input;
    EXPECT_EQ(factory.host, testCase.host) << testCase.input;
    EXPECT_EQ(factory.port, testCase.port) << testCase.input;
    EXPECT_EQ(factory.sent, testCase.request) << testCase.input;
  }
}

}  // namespace
