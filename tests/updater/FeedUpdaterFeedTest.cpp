// Fetching the feed: failures, framing, redirects, conditional requests, the proxy and bounds.

#include "updater/FeedUpdaterTestFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "platform/FileSystem.h"
#include "support/content/Compressed.h"
#include "support/content/HostileXml.h"
#include "support/process/EnvironmentVariable.h"
#include "support/servers/ScriptedServer.h"
#include "xml/XmlParseBounds.h"

namespace {

// Follows the time sent with each request over five checks. A failed check must not move that time
// forward, or changes made to the feed in the meantime would be missed.
TEST_F(FeedUpdaterTest, FeedFailureReportsAndKeepsTheTimeToSend) {
  // With 3 as the second argument the third check is a full one, which sends the zero time again
  // even though an earlier check had read a feed time.
  auto updater = makeUpdater(60, 3, 0);
  publishFeed(FeedTime, {});
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
  server_.removeFile(FeedPath);
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... Failed\nError downloading RSS feed: 404 - Not Found\n");
  EXPECT_FALSE(work_.exists("autoupdate.xml"));
  // The third check is a full one and fails too: its zero time is sent again.
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... Failed\nError downloading RSS feed: 404 - Not Found\n");
  publishFeed(FeedTime, {});
  nextCheck(updater.get());
  nextCheck(updater.get());
  // Check by check: the first sends zero, the second the time just read, the third zero because it
  // is a full check. That one failed, so the fourth repeats zero, and only the fifth is back to
  // the feed's time. No map requests appear because the published feeds list no maps.
  EXPECT_EQ(server_.takeRequests(),
            (Requests{feedRequest(ZeroTimeOnWire), feedRequest(FeedTimeOnWire),
                      feedRequest(ZeroTimeOnWire), feedRequest(ZeroTimeOnWire),
                      feedRequest(FeedTimeOnWire)}));

  // A failed check still starts the next interval.
  server_.removeFile(FeedPath);
  nextCheck(updater.get());
  EXPECT_EQ(checkAt(updater.get(), nextTime_ + 60000), "");
}

// `body` as a chunked answer to an HTTP/1.0 request, in chunks of 7 bytes.
std::string chunkedAnswer(const std::string& body) {
  // Chunk sizes are written in hex. With at most 7 bytes in a chunk one digit is enough, and a
  // step of 16 or more would need a longer size text.
  static const char hex[] = "0123456789abcdef";
  std::string answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // A body of 16 bytes goes out as chunks of 7, 7 and 2. An empty body skips the loop and consists
  // of the closing zero chunk alone.
  for (size_t offset = 0; offset < body.size(); offset += 7) {
    const std::string chunk = body.substr(offset, 7);
    answer += std::string(1, hex[chunk.size()]) + "\r\n" + chunk + "\r\n";
  }
  return answer + "0\r\n\r\n";
}

TEST_F(FeedUpdaterTest, AChunkedFeedAndMapAreReadWithoutTheirFraming) {
  // The server comes before the feed text because the map's link has to contain the server's own
  // address.
  ScriptedServer chunking;
  const std::string feed = "<rss version=\"2.0\"><channel><time>" + std::string(FeedTime) +
                           "</time><item><title>new.xml</title><link>" +
                           chunking.url("/maps/new.xml") +
                           "</link><version>3</version></item></channel></rss>";
  // The first 14 characters of a request are enough to tell the feed from the map. The handler
  // holds feed by reference, so the string has to stay unchanged and alive while the server
  // answers.
  chunking.readRequest().answer([&feed](const std::string& request) {
    return chunkedAnswer(request.compare(0, 14, "GET /feed.php?") == 0 ? feed : mapBody("new.xml"));
  });
  // Two connections: one for the feed and one for the single map it lists.
  chunking.start(2);
  auto updater = makeUpdater(60, 10, 0, {}, chunking.url("/feed.php?key=k1"), work_.file("maps"));
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nDownloading new.xml... Done\n");
  chunking.finish();
  // Comparing the whole cached file shows that no chunk size or line break of the framing got into
  // it. Chunks of 7 bytes cut through tags and the link, so leftovers would also spoil the parse.
  EXPECT_EQ(readFile(work_.file("autoupdate.xml")), feed);
  EXPECT_EQ(stampOf("new.xml"), 3);
  EXPECT_NE(readFile(mapPath("new.xml")).find("<data>new.xml</data>"), std::string::npos);
}

TEST_F(FeedUpdaterTest, ARedirectIsNotFollowedButItsTargetIsTold) {
  ScriptedServer moving;
  const std::string feed = "<rss version=\"2.0\"><channel><time>" + std::string(FeedTime) +
                           "</time><item><title>new.xml</title><link>" +
                           moving.url("/maps/new.xml") +
                           "</link><version>3</version></item></channel></rss>";
  // The return type is written out because the two returns differ, a std::string and a string
  // literal, and a lambda cannot deduce one type from both.
  moving.readRequest().answer([&feed](const std::string& request) -> std::string {
    if (request.compare(0, 14, "GET /feed.php?") == 0) {
      return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(feed.size()) + "\r\n\r\n" +
             feed;
    }
    // A Location with a control byte, shown escaped.
    return "HTTP/1.1 302 Found\r\nLocation:  https://cdn.example.org/maps/new.xml\x1b[2J \r\n\r\n";
  });
  moving.start(2);
  auto updater = makeUpdater(60, 10, 0, {}, moving.url("/feed.php?key=k1"), work_.file("maps"));
  // The blanks around the Location value are gone from the message, and the escape byte appears as
  // the four characters \x1B, so a terminal showing the log does not act on it.
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \nDownloading new.xml... Failed\n"
            "Error downloading new.xml: 302 - Found\n"
            "The server points to https://cdn.example.org/maps/new.xml\\x1B[2J (a redirect is not "
            "followed)\n");
  moving.finish();
  // A refused redirect must not leave a file behind under the map's name, not even an empty one.
  EXPECT_FALSE(work_.exists("maps/new.xml"));

  // The same for the feed itself. Here the Location ends in a question mark, which has to be shown
  // as it came.
  ScriptedServer moved;
  moved.readRequest().send(
      "HTTP/1.0 301 Moved Permanently\r\nLocation: http://maps.example.org/feed.xml?\r\n\r\n");
  moved.start();
  auto second = makeUpdater(60, 10, 0, {}, moved.url("/feed.php?key=k1"), work_.file("maps"));
  EXPECT_EQ(nextCheck(second.get()),
            "Checking RSS feed... Failed\nError downloading RSS feed: 301 - Moved Permanently\n"
            "The server points to http://maps.example.org/feed.xml? (a redirect is not "
            "followed)\n");
  // Without a Location, and for other codes, nothing more is said.
  moved.finish();
  // The server is finished, given a new script and started again, while the second updater keeps
  // asking the address it was made with. The server therefore has to come back on the same port.
  moved.clear().readRequest().send("HTTP/1.0 303 See Other\r\n\r\n");
  moved.start();
  EXPECT_EQ(nextCheck(second.get()),
            "Checking RSS feed... Failed\nError downloading RSS feed: 303 - See Other\n");
}

// The request line and the lines of `field` in a request, for comparing.
std::string linesOf(const std::string& request, const std::string& field) {
  // The request line always comes first, so a request without the field gives just that line. For
  // a request of "GET /a HTTP/1.0" with one Host line the result is "GET /a HTTP/1.0 | Host: h".
  std::string lines = request.substr(0, request.find("\r\n"));
  size_t at = 0;
  // Searching for the line break, the name and the colon together finds the name only at the start
  // of a line and only in full. Letter case has to match.
  while ((at = request.find("\r\n" + field + ":", at)) != std::string::npos) {
    // Steps over the line break to the field's name. Without it the next search would find the
    // same place again and the loop would not end. The break that ends this line is still ahead,
    // so a second line of the same field directly below is found too.
    at += 2;
    lines += " | " + request.substr(at, request.find("\r\n", at) - at);
  }
  return lines;
}

// Answers each feed request from a script of answers, one per check, and
// serves the maps it lists; records every request.
class ConditionalFeedServer {
 public:
  // The server runs as soon as the object exists, because the feed texts need its address. The
  // answers are filled in afterwards and have to be in place before the check that asks for them.
  // The handler keeps a pointer to this object, so a copy's server would still call the original.
  explicit ConditionalFeedServer(int connections) {
    server_.readRequest().answer([this](const std::string& request) { return answer(request); });
    server_.start(connections);
  }
  std::string url(const std::string& path) const { return server_.url(path); }
  void finish() { server_.finish(); }

  std::vector<std::string> feedAnswers;     // taken in order
  std::map<std::string, std::string> maps;  // path -> whole answer
  // Filled under the lock by the server's handler but read by the tests without it, so read it
  // only after finish().
  std::vector<std::string> requests;

 private:
  std::string answer(const std::string& request) {
    // One lock covers the script position, the lists and the record, so requests are recorded
    // whole and an answer is handed out only once, even if connections overlap.
    std::lock_guard<std::mutex> lock(mutex_);
    requests.push_back(request);
    if (request.compare(0, 14, "GET /feed.php?") == 0) {
      // Running past the script gives an answer that no updater takes for a feed, so an unexpected
      // extra check fails visibly. The next test also uses it on purpose for its fourth check.
      if (next_ >= feedAnswers.size()) return "HTTP/1.0 500 Out of script\r\n\r\n";
      return feedAnswers[next_++];
    }
    // Cuts the path out between the method and the next blank. In "GET /maps/a.xml HTTP/1.0" the
    // blank is at 15, so 11 characters from position 4 are taken: "/maps/a.xml".
    const std::string path = request.substr(4, request.find(' ', 4) - 4);
    auto found = maps.find(path);
    return found != maps.end() ? found->second : "HTTP/1.0 404 Not Found\r\n\r\n";
  }

  std::mutex mutex_;
  size_t next_ = 0;
  // Declared last so that it is destroyed first, while the mutex and the lists its handler uses
  // still exist.
  ScriptedServer server_;
};

// Each line in fields has to bring its own line break, since the Content-Length follows directly.
// The length is that of the body as sent, so for a compressed body it counts the compressed bytes.
std::string okAnswer(const std::string& fields, const std::string& body) {
  return "HTTP/1.1 200 OK\r\n" + fields + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

TEST_F(FeedUpdaterTest, AnUnchangedFeedCostsItsHostOnlyHeaders) {
  // Seven connections: four feed requests, a.xml and b.xml in the first check, and b.xml once more
  // in the second.
  ConditionalFeedServer host(7);
  const std::string feed = "<rss version=\"2.0\"><channel><time>" + std::string(FeedTime) +
                           "</time><item><title>a.xml</title><link>" + host.url("/maps/a.xml") +
                           "</link><version>2</version></item><item><title>b.xml</title><link>" +
                           host.url("/maps/b.xml") +
                           "</link><version>2</version></item></channel></rss>";
  const std::string validators =
      "Last-Modified: Fri, 18 Dec 2026 09:30:00 GMT\r\nETag: \"5f-1a2b\"\r\n";
  host.feedAnswers = {
      // Compressed, as offered.
      okAnswer(validators + "Content-Encoding: gzip\r\n",
               Compressed::of(feed, Compressed::Form::Gzip)),
      "HTTP/1.1 304 Not Modified\r\n" + validators + "\r\n",
      // A server that ignores the conditions answers in full, as before.
      okAnswer("", feed),
  };
  // Only a.xml is available at first. The 404 for b.xml leaves work open, which the second check
  // has to pick up from the cached feed.
  host.maps["/maps/a.xml"] = okAnswer("", mapBody("a.xml"));
  auto updater = makeUpdater(60, 10, 0, {}, host.url("/feed.php?key=k1"), work_.file("maps"));
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \nDownloading a.xml... Done\nDownloading b.xml... Failed\n"
            "Error downloading b.xml: 404 - Not Found\n");
  // The cached copy holds the unpacked text, not the gzip bytes that came over the wire.
  EXPECT_EQ(readFile(work_.file("autoupdate.xml")), feed);

  // The 304 reuses the cached feed as a fetched one: the failed map is tried again.
  host.maps["/maps/b.xml"] = okAnswer("", mapBody("b.xml"));
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nDownloading b.xml... Done\n");
  // A 304 brings no body, so the cached copy has to survive it unchanged.
  EXPECT_EQ(readFile(work_.file("autoupdate.xml")), feed);
  EXPECT_FALSE(updater->isLastCheckFailed());

  // The third answer carries no validators: the fourth request asks for everything.
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
  // The script holds three answers, so this request gets the 500. A failed fetch also removes the
  // cached copy.
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... Failed\nError downloading RSS feed: 500 - Out of script\n");
  EXPECT_FALSE(work_.exists("autoupdate.xml"));
  host.finish();

  std::vector<std::string> seen;
  for (const std::string& request : host.requests) {
    // Neither field may occur in a map request, so each linesOf call gives back the bare request
    // line, and the two together are that line twice.
    if (request.compare(0, 14, "GET /feed.php?") != 0) {
      // Maps are asked for plainly.
      EXPECT_EQ(linesOf(request, "Accept-Encoding") + linesOf(request, "If-None-Match"),
                request.substr(0, request.find("\r\n")) + request.substr(0, request.find("\r\n")))
          << request;
      continue;
    }
    // Three results are joined without a separator, and each begins with the request line. That is
    // why the line stands three times in each expected text, with a field behind the copy that
    // belongs to it.
    seen.push_back(linesOf(request, "Accept-Encoding") + linesOf(request, "If-Modified-Since") +
                   linesOf(request, "If-None-Match"));
  }
  const std::string first =
      "GET /feed.php?key=k1&time=" + std::string(ZeroTimeOnWire) + " HTTP/1.0";
  const std::string later =
      "GET /feed.php?key=k1&time=" + std::string(FeedTimeOnWire) + " HTTP/1.0";
  // The time is part of the request, so the first and the second request ask for different
  // addresses. From the second on the address stays the same, which is what allows the
  // modification date in the third. The fourth has nothing to send, because the answer before it
  // came without validators.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      first + " | Accept-Encoding: gzip" + first + first,
                      // Another time than the cached copy's: only its strong ETag.
                      later + " | Accept-Encoding: gzip" + later + later +
                          " | If-None-Match: \"5f-1a2b\"",
                      // The same request as the copy came from: both.
                      later + " | Accept-Encoding: gzip" + later +
                          " | If-Modified-Since: Fri, 18 Dec 2026 09:30:00 GMT" + later +
                          " | If-None-Match: \"5f-1a2b\"",
                      later + " | Accept-Encoding: gzip" + later + later,
                  }));
}

// A weak tag is only sent with the very request the cached copy came from, and no tag at all once
// the copy on disk differs from what was fetched.
TEST_F(FeedUpdaterTest, OnlyTheUntouchedCachedFeedIsAskedAboutAndAWeakTagOnlyForItsOwnRequest) {
  ConditionalFeedServer host(4);
  const std::string feed =
      "<rss version=\"2.0\"><channel><time>" + std::string(FeedTime) + "</time></channel></rss>";
  const std::string weak = "ETag: W/\"weak-1\"\r\n";
  // Three full answers and then a 304. The 304 only makes sense if the fourth request really
  // carried the tag, which the loop at the end checks.
  host.feedAnswers = {okAnswer(weak, feed), okAnswer(weak, feed), okAnswer(weak, feed),
                      "HTTP/1.1 304 Not Modified\r\n\r\n"};
  auto updater = makeUpdater(60, 10, 0, {}, host.url("/feed.php?key=k1"), work_.file("maps"));
  nextCheck(updater.get());  // the zero time
  nextCheck(updater.get());  // another request: a weak tag is not sent
  // Someone changed the cached copy: it is not asked about.
  writeFile(work_.file("autoupdate.xml"), feed + "\n");
  // The address is the same as in the check before, so the weak tag would be allowed here. Only
  // the added line break holds it back. The full answer replaces the changed copy, and the next
  // check may ask about it again.
  nextCheck(updater.get());
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
  host.finish();
  // An assertion that ends the test, because the loop below indexes four requests.
  ASSERT_EQ(host.requests.size(), 4u);
  const std::string tags[] = {"", "", "", " | If-None-Match: W/\"weak-1\""};
  for (size_t i = 0; i < 4; ++i) {
    const std::string line = host.requests[i].substr(0, host.requests[i].find("\r\n"));
    EXPECT_EQ(linesOf(host.requests[i], "If-None-Match"), line + tags[i]) << i;
    // The answers had no Last-Modified, so there is no date to send in any of the four requests.
    EXPECT_EQ(linesOf(host.requests[i], "If-Modified-Since"), line) << i;
  }
}

TEST_F(FeedUpdaterTest, TheFeedAndItsMapsGoThroughTheProxyTheEnvironmentNames) {
  ScriptedServer proxy;
  const std::string feed = "<rss version=\"2.0\"><channel><time>" + std::string(FeedTime) +
                           "</time><item><title>new.xml</title><link>http://maps.test/new.xml"
                           "</link><version>3</version></item></channel></rss>";
  // A proxy gets the whole address in the request line, so the feed is told from the map by the
  // first 27 characters, host included.
  proxy.readRequest().answer([&feed](const std::string& request) {
    return okAnswer(
        "", request.compare(0, 27, "GET http://maps.test/feed?k") == 0 ? feed : mapBody("new.xml"));
  });
  proxy.start(2);
  // Declared outside the block so that the updater outlives the variables. They are out of scope
  // before the first check, which therefore depends on the proxy found when the updater was made.
  std::unique_ptr<FeedUpdater> updater;
  {
    EnvironmentVariable httpProxy("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port()));
    // Both spellings are set, so that a list of exceptions in the environment the tests run in
    // cannot decide the outcome.
    EnvironmentVariable noProxy("no_proxy", "");
    EnvironmentVariable upperNoProxy("NO_PROXY", "");
    // Read once, when the updater is made.
    updater = makeUpdater(60, 10, 0, {}, "http://maps.test/feed?k=1", work_.file("maps"));
  }
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nDownloading new.xml... Done\n");
  proxy.finish();
  // Both connections arrived at the proxy's port. The name maps.test was never meant to be looked
  // up: the updater passes it on in the request line and in Host.
  ASSERT_EQ(proxy.connections().size(), 2u);
  EXPECT_EQ(linesOf(proxy.connections()[0].received, "Host"),
            "GET http://maps.test/feed?k=1&time=" + std::string(ZeroTimeOnWire) +
                " HTTP/1.0 | Host: maps.test");
  EXPECT_EQ(linesOf(proxy.connections()[1].received, "Host"),
            "GET http://maps.test/new.xml HTTP/1.0 | Host: maps.test");
  EXPECT_EQ(stampOf("new.xml"), 3);
}

TEST_F(FeedUpdaterTest, FeedFailureMessages) {
  // A port on which nothing listens.
  int closedPort;
  {
    // The server gets a port and gives it up at the end of this block, which yields a number that
    // was usable a moment ago.
    MapFeedServer gone;
    closedPort = gone.port();
  }
  struct Case {
    std::string feedUrl;
    std::string expected;
  };
  // In the last case the time parameter adds 23 characters, 6 for "&time=" and 17 for the time.
  // The configured address is filled up to 511 - 23 + 1 = 489 characters, and 489 + 23 = 512 is
  // one more than the 511 that fit.
  const Case cases[] = {
      {server_.url("/missing.php?key=k1"),
       "Checking RSS feed... Failed\nError downloading RSS feed: 404 - Not Found\n"},
      {"http://127.0.0.1:" + std::to_string(closedPort) + "/feed.php?key=k1",
       "Checking RSS feed... Failed\nError downloading RSS feed: Failed to establish "
       "connection with server\n"},
      {"ftp://127.0.0.1/feed.php?key=k1",
       "Checking RSS feed... Failed\nError downloading RSS feed: Unsupported protocol\n"},
      // With "&time=00-00-00 00:00:00" this URL is one character too long.
      {server_.url("/feed.php?key=") +
           std::string(511 - 23 - server_.url("/feed.php?key=").size() + 1, 'k'),
       "Checking RSS feed... Failed\nError downloading RSS feed: Request URL too long\n"},
  };
  for (const Case& testCase : cases) {
    auto updater = makeUpdater(60, 10, 0, {}, testCase.feedUrl, work_.file("maps"));
    EXPECT_EQ(nextCheck(updater.get()), testCase.expected) << testCase.feedUrl;
  }
  // Only the missing page was really asked for. The address that is too long points to the same
  // server, so its absence here shows that it was refused before anything was sent, not cut short.
  EXPECT_EQ(server_.takeRequests(),
            Requests{"/missing.php?key=k1&time=" + std::string(ZeroTimeOnWire)});

  // One character less fits and is sent.
  const std::string longest = server_.url(std::string(FeedPath) + "?key=") +
                              std::string(511 - 23 - server_.url("/feed.php?key=").size(), 'k');
  // The address is now 488 characters, and with the 23 for the time exactly 511. The feed has to
  // be published first, since the check below expects a successful read.
  publishFeed(FeedTime, {});
  auto updater = makeUpdater(60, 10, 0, {}, longest, work_.file("maps"));
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n");
}

TEST_F(FeedUpdaterTest, AFeedThatIsNoXmlDocumentIsAFailedFeed) {
  const std::string good =
      "<rss><channel><time>" + std::string(FeedTime) + "</time></channel></rss>";
  // The last entry gives its length because it contains zero bytes. Built from the literal alone,
  // the string would end before the first of them, after 8 bytes instead of 10.
  const std::string cases[] = {
      "this is not a feed",
      "<html><body>We are having a short maintenance</body>",
      "<rss><channel><time>12-05-01</time><item><title>a.xml</title>",  // cut short
      "",
      std::string("\x89PNG\r\n\x1a\n\x00\x00", 10),
  };
  // Each input gets a new updater and goes through good, broken and good again. The first good
  // feed is needed so that there is a time to lose.
  for (const std::string& input : cases) {
    auto updater = makeUpdater(60, 10, 0);
    server_.setFile(FeedPath, good);
    nextCheck(updater.get());
    server_.setFile(FeedPath, input);
    EXPECT_EQ(nextCheck(updater.get()),
              "Checking RSS feed... Failed\nError downloading RSS feed: Feed is not valid XML\n")
        << input;
    // The time to send stays the last good feed's; the failed check still
    // starts the next interval.
    EXPECT_EQ(checkAt(updater.get(), nextTime_ + 60000), "") << input;
    server_.setFile(FeedPath, good);
    EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n") << input;
    // The third request still carries the time of the first feed, although a broken one came in
    // between. Taking the requests also empties the list for the next input.
    EXPECT_EQ(server_.takeRequests(),
              (Requests{feedRequest(ZeroTimeOnWire), feedRequest(FeedTimeOnWire),
                        feedRequest(FeedTimeOnWire)}))
        << input;
  }
}

TEST_F(FeedUpdaterTest, ACachedFeedThatBrokeIsAFailedFeedAndIsFetchedAgain) {
  publishFeed(FeedTime, {{"a.map", "1"}, {"b.map", "1"}});
  // The last argument of 1 limits a check to one map, so the first check fetches a.map and leaves
  // b.map for the next one. That next check continues from the cached feed, and this is where the
  // broken copy is met.
  auto updater = makeUpdater(60, 10, 1);
  nextCheck(updater.get());
  writeFile(work_.file("autoupdate.xml"), "<rss><channel>");
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... Failed\nError downloading RSS feed: Feed is not valid XML\n");
  // With the broken copy given up, this check fetches the feed again. The request list below has
  // no feed request for the failed check, which shows that it only read the file on disk.
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nDownloading b.map... Done\n");
  // The broken copy gave no time: the one read from it while it was good stays.
  EXPECT_EQ(server_.takeRequests(), (Requests{feedRequest(ZeroTimeOnWire), "/maps/a.map",
                                              feedRequest(FeedTimeOnWire), "/maps/b.map"}));
}

// The working folder removed under the running program: each check names it
// instead of failing to write there, and once a folder of that path is back
// the checks go on in it.
TEST_F(FeedUpdaterTest, ARemovedWorkingFolderIsNamedAndWorkedInOnceItIsBack) {
  publishFeed(FeedTime, {{"a.map", "1"}});
  const std::string folder = work_.file("run");
  std::filesystem::create_directory(folder);
  // Entered before the updater is made, so that the updater starts out in this folder and takes
  // its path from there.
  WorkingDirectory inside(folder);
  // As the updater names it: the folder's path as the system gives it.
  const std::string started = FileSystem::getCurrentFolder();
  auto updater = makeUpdater(60, 10, 0);
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nDownloading a.map... Done\n");
  std::error_code error;
  // The overload with an error code does not throw. Some systems refuse to remove a folder in use,
  // and then the rest of the test has nothing to check and is skipped.
  std::filesystem::remove_all(folder, error);
  if (error || std::filesystem::exists(folder)) {
    GTEST_SKIP() << "the system keeps a working folder from being removed";
  }
  const std::string missing =
      "Checking RSS feed... Failed\nError downloading RSS feed: Working "
      "folder " +
      started + " no longer exists\n";
  EXPECT_EQ(nextCheck(updater.get()), missing);
  EXPECT_TRUE(updater->isLastCheckFailed());
  // A second time, so that the report is shown to come from each check and not only from the one
  // that first notices the loss.
  EXPECT_EQ(nextCheck(updater.get()), missing);
  // The path is the same but the folder is a new one, so the updater has to find it by its path.
  std::filesystem::create_directory(folder);
  publishFeed(FeedTime, {{"a.map", "2"}});
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \nUpdating a.map from version 1 to version 2... Done\n");
  // Looked up by the full path, because a relative name could still refer to the folder that was
  // removed.
  EXPECT_TRUE(std::filesystem::exists(folder + "/autoupdate.xml"));
}

// A well-formed feed that passes one of the reader's bounds is refused for
// that bound, and the reason names it.
TEST_F(FeedUpdaterTest, AFeedPastABoundIsRefusedForThatBound) {
  const size_t ceiling = XmlParseBounds::StreamMemoryCeiling;
  std::string attributes;
  // The attributes are numbered because a repeated name would make the element malformed, and the
  // feed would then be refused for another reason.
  for (int i = 0; i < 1001; ++i) attributes += " a" + std::to_string(i) + "=\"\"";
  std::string references;
  // 30 references to an entity of 20000 characters expand to 600000. The feed itself has about
  // 20160 bytes, so 8 characters for each byte plus 256 Ki, which is 262144, allow only about
  // 423000.
  for (int i = 0; i < 30; ++i) references += "&e;";
  const struct {
    std::string feed;
    const char* reason;
  } cases[] = {
      {"<rss><channel>" + deeplyNestedMap(1001) + "</channel></rss>",
       "Feed nests elements more than 1000 deep"},
      {"<rss><channel><item" + attributes + "/></channel></rss>",
       "Feed has an element with more than 1000 attributes"},
      {"<!DOCTYPE rss [<!ENTITY e \"" + std::string(20000, 'x') + "\">]><rss><channel><time>" +
           references + "</time></channel></rss>",
       "Feed expands to more text than 8 characters per byte and 256 Ki"},
      {"<rss a=\"" + std::string(ceiling / 2 + 1000, 'v') + "\"><channel/></rss>",
       "Feed needs more memory than its size allows a streamed read"},
      {"<rss><channel>", "Feed is not valid XML"},
  };
  // One updater takes all the cases in turn, so a reason kept from the refusal before would show
  // up in the next message.
  auto updater = makeUpdater(60, 10, 0);
  for (const auto& testCase : cases) {
    server_.setFile(FeedPath, testCase.feed);
    EXPECT_EQ(nextCheck(updater.get()),
              std::string("Checking RSS feed... Failed\nError downloading RSS feed: ") +
                  testCase.reason + "\n")
        << testCase.reason;
    EXPECT_TRUE(updater->isLastCheckFailed()) << testCase.reason;
  }
}

}  // namespace
