// A download checked against the size and SHA-256 its feed item gives: the
// check sees the body as it is written, after the chunked framing and any
// content coding are undone.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "http/BodyCheck.h"
#include "http/HttpFetcher.h"
#include "net/SocketFactory.h"
#include "support/content/Compressed.h"
#include "support/content/Sha256Hex.h"
#include "support/files/TempDir.h"
#include "support/servers/ScriptedServer.h"

namespace {

// Stands at the target path before each download of the table. Finding it unchanged afterwards
// shows that downloadToTemporary leaves the target alone, whether it succeeds or fails.
const std::string OldContent = "OLD MAP CONTENT\n";

// Puts a body into chunked framing, `piece` bytes to a chunk: 20000 bytes at 1500 give 13 chunks
// headed "5dc", one of 500 bytes headed "1f4", and the closing zero chunk. An empty body gives the
// closing chunk alone. `piece` must be above 0, or the loop never advances.
std::string chunkedOf(const std::string& body, size_t piece) {
  static const char digits[] = "0123456789abcdef";
  std::string framed;
  for (size_t at = 0; at < body.size(); at += piece) {
    const std::string part = body.substr(at, piece);
    std::string size;
    // Takes the hex digits from the lowest up and puts each in front: 1500 leaves 12, 13 and 5,
    // which reads "5dc". The size is never 0 here, since the loop stops at the end of the body.
    for (size_t n = part.size(); n > 0; n /= 16) size.insert(size.begin(), digits[n % 16]);
    framed += size + "\r\n" + part + "\r\n";
  }
  return framed + "0\r\n\r\n";
}

// Runs one body through the framings, with and without gzip, against matching and differing
// expectations. A refusal must give the exact error text and leave no file behind.
TEST(BodyCheckDownloadTest, KeepsOnlyABodyOfTheExpectedSizeAndDigest) {
  std::string body;
  for (int n = 0; n < 20000; ++n) body += static_cast<char>('a' + n % 26);
  const std::string goodHex = sha256Hex(body);
  // A well-formed digest of a body one byte longer, so cases using it fail in the comparison and
  // not in the parsing.
  const std::string otherHex = sha256Hex(body + "x");
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string sized = ok + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n" + chunkedOf(body, 1500);
  // Neither a length nor chunks: the body ends where the server closes the connection, so its size
  // is not known beforehand.
  const std::string unframed = "HTTP/1.0 200 OK\r\n\r\n";
  // The repeating alphabet compresses well, so the coded length announced in the header is far
  // below the 20000 bytes of the map.
  const std::string coded = Compressed::of(body, Compressed::Form::Gzip);
  const std::string gzipped =
      ok + "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(coded.size()) +
      "\r\n\r\n" + coded;
  // Signed, because the table uses -1 for no expected size and also needs one byte more and one
  // less than the body.
  const long long size = static_cast<long long>(body.size());
  struct Case {
    const char* name;
    // Each case writes its own server side. The lambdas refer to the strings above, which live
    // until the test ends.
    std::function<void(ScriptedServer&)> script;
    std::string sha256;  // empty: none expected
    long long size;      // -1: none expected
    std::string error;   // empty: the download succeeds with `body`
  };
  // A size set too high, 20001, shows only at the end of the body, so the error tells the 20000
  // received. One set too low fails at the header if a plain Content-Length is there, and
  // otherwise while the body arrives; the text is then "received more", as the full size is not
  // known yet. In those cases the server waits for the client to close, so the client has to break
  // off by itself. Digests in the errors are cut to 12 hex digits.
  const Case cases[] = {
      {"sized, both match", [&](ScriptedServer& s) { s.readRequest().send(sized + body, 999); },
       goodHex, size, ""},
      {"sized, nothing expected", [&](ScriptedServer& s) { s.readRequest().send(sized + body); },
       "", -1, ""},
      {"chunked, both match", [&](ScriptedServer& s) { s.readRequest().send(chunked, 777); },
       goodHex, size, ""},
      {"unframed, both match", [&](ScriptedServer& s) { s.readRequest().send(unframed + body); },
       goodHex, size, ""},
      {"sized, wrong digest", [&](ScriptedServer& s) { s.readRequest().send(sized + body); },
       otherHex, size,
       "SHA-256 mismatch: expected " + otherHex.substr(0, 12) + "..., received " +
           goodHex.substr(0, 12) + "..."},
      {"chunked, wrong digest", [&](ScriptedServer& s) { s.readRequest().send(chunked); }, otherHex,
       -1,
       "SHA-256 mismatch: expected " + otherHex.substr(0, 12) + "..., received " +
           goodHex.substr(0, 12) + "..."},
      {"sized, smaller than expected",
       [&](ScriptedServer& s) { s.readRequest().send(sized + body); }, "", size + 1,
       "Size mismatch: expected 20001 bytes, received 20000"},
      // The header alone is sent, and the server then waits: the body is
      // never asked for.
      {"announced above the size",
       [&](ScriptedServer& s) { s.readRequest().send(sized).waitForPeerClose(); }, goodHex,
       size - 1, "Size mismatch: expected 19999 bytes, announced 20000"},
      {"chunked, larger than expected",
       [&](ScriptedServer& s) { s.readRequest().send(chunked).waitForPeerClose(); }, "", 1000,
       "Size mismatch: expected 1000 bytes, received more"},
      {"unframed, larger than expected",
       [&](ScriptedServer& s) { s.readRequest().send(unframed + body).waitForPeerClose(); }, "",
       size - 1, "Size mismatch: expected 19999 bytes, received more"},
      // Under a content coding the check sees the decoded map, and the
      // Content-Length (of the coded bytes) says nothing of its size.
      {"gzip, both match", [&](ScriptedServer& s) { s.readRequest().send(gzipped, 999); }, goodHex,
       size, ""},
      {"gzip, wrong digest", [&](ScriptedServer& s) { s.readRequest().send(gzipped); }, otherHex,
       size,
       "SHA-256 mismatch: expected " + otherHex.substr(0, 12) + "..., received " +
           goodHex.substr(0, 12) + "..."},
      {"gzip, larger than expected",
       [&](ScriptedServer& s) { s.readRequest().send(gzipped).waitForPeerClose(); }, "", 1000,
       "Size mismatch: expected 1000 bytes, received more"},
  };
  for (const Case& testCase : cases) {
    TempDir dir;
    dir.write("map.bsp", OldContent);
    ScriptedServer server;
    // The script is laid down before the server starts, so its answer is ready when the request
    // comes.
    testCase.script(server);
    server.start();
    SocketFactory factory;
    HttpFetcher fetcher(&factory);
    BodyCheck check;
    // An expectation that is not set is not checked: "nothing expected" hands over an untouched
    // BodyCheck and must succeed.
    if (!testCase.sha256.empty()) {
      unsigned char digest[BodyCheck::DigestSize];
      ASSERT_TRUE(BodyCheck::parseSha256(testCase.sha256.c_str(), digest));
      check.expectSha256(digest);
    }
    if (testCase.size >= 0) check.expectSize(static_cast<uint64_t>(testCase.size));
    std::string temporary;
    // On success the body lies in a file of its own, whose path comes back in `temporary`; the
    // target keeps its old content.
    const bool done = fetcher.downloadToTemporary(server.url("/m.map").c_str(),
                                                  dir.file("map.bsp").c_str(), temporary, &check);
    server.finish();
    if (testCase.error.empty()) {
      ASSERT_TRUE(done) << testCase.name << ": " << fetcher.getErrorText();
      EXPECT_EQ(readFile(temporary), body) << testCase.name;
      // After a success the file belongs to the caller, who has to move or remove it.
      std::remove(temporary.c_str());
    } else {
      EXPECT_FALSE(done) << testCase.name;
      EXPECT_EQ(fetcher.getErrorText(), testCase.error) << testCase.name;
      // Only the old map is left, so the fetcher has removed what it had written before the
      // refusal.
      EXPECT_EQ(dir.listing(), "map.bsp\n") << testCase.name;
    }
    EXPECT_EQ(dir.read("map.bsp"), OldContent) << testCase.name;
  }
}

// An incompressible map is longer on the wire than on disk: its announced
// length is above the expected size, and the map still passes.
TEST(BodyCheckDownloadTest, ACodedBodyLongerThanTheMapIsNotRefusedForItsLength) {
  std::string body;
  // A linear congruential generator with a fixed start, so each run gets the same bytes. Unsigned
  // arithmetic wraps around by definition, and the top byte is taken because the low bits of such
  // a generator repeat after short periods.
  unsigned state = 12345;
  for (int n = 0; n < 4000; ++n) {
    state = state * 1103515245u + 12345u;
    body += static_cast<char>(state >> 24);
  }
  const std::string coded = Compressed::of(body, Compressed::Form::Gzip);
  // The test depends on this: gzip cannot shrink these bytes and adds its own header and trailer.
  // With a shorter coded body a check of the announced length would pass unnoticed.
  ASSERT_GT(coded.size(), body.size());
  ScriptedServer server;
  server.readRequest().send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                            std::to_string(coded.size()) + "\r\n\r\n" + coded);
  server.start();
  TempDir dir;
  SocketFactory factory;
  HttpFetcher fetcher(&factory);
  BodyCheck check;
  // The size is that of the decoded map, below the Content-Length sent above. A fetcher that
  // compared the two would refuse the download at the header.
  check.expectSize(body.size());
  unsigned char digest[BodyCheck::DigestSize];
  ASSERT_TRUE(BodyCheck::parseSha256(sha256Hex(body).c_str(), digest));
  // With the digest expected as well, success means that the decoded bytes were checked and not
  // just counted.
  check.expectSha256(digest);
  std::string temporary;
  ASSERT_TRUE(fetcher.downloadToTemporary(server.url("/m.map").c_str(), dir.file("map.bsp").c_str(),
                                          temporary, &check))
      << fetcher.getErrorText();
  server.finish();
  // Compared as a plain condition, so a failure does not print thousands of binary bytes.
  EXPECT_TRUE(readFile(temporary) == body);
  std::remove(temporary.c_str());
}

}  // namespace
