// MapInstaller straight against a loopback server: a map is checked and
// stamped as its body arrives (one pass), and what it installs is byte for
// byte what the two-pass way makes of the same body: the body downloaded into
// a file first, then read by MapWriter from there (a body whose size is not
// announced still goes that way). Every refusal keeps the old map and leaves
// no temporary file.

#include "updater/MapInstaller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/BodyCheck.h"
#include "http/HttpFetcher.h"
#include "net/SocketFactory.h"
#include "support/content/TreeAndStream.h"
#include "support/files/TempDir.h"
#include "support/servers/ScriptedServer.h"
#include "updater/FeedItems.h"
#include "updater/IgnoreList.h"
#include "updater/MapStamp.h"
#include "updater/MapWriter.h"
#include "updater/ProtectedNames.h"

namespace {

const char OldMap[] = "<map><meta><version>1</version></meta><old/></map>";
constexpr unsigned Version = 9;

std::string sized(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string chunked(const std::string& body) {
  std::string answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (size_t at = 0; at < body.size(); at += 1000) {
    const std::string piece = body.substr(at, 1000);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    answer += size + piece + "\r\n";
  }
  return answer + "0\r\n\r\n";
}

std::string untilClose(const std::string& body) { return "HTTP/1.0 200 OK\r\n\r\n" + body; }

class MapInstallerTest : public ::testing::Test {
 protected:
  // Nothing is protected: an empty feed and no ignored names.
  FeedItems items_;
  IgnoreList ignored_{std::vector<const char*>()};
  ProtectedNames noNames_{items_, ignored_};
  SocketFactory factory_;
  HttpFetcher fetcher_{&factory_};
  MapInstaller installer_{&fetcher_};
};

// What the two-pass way installs for `body`: the outcome's text (empty for
// a success) and the map's bytes then.
struct TwoPass {
  std::string error;
  std::string map;
};

TwoPass installInTwoPasses(const std::string& body) {
  TempDir dir;
  dir.write("body", body);
  MapWriter writer;
  std::string stampedPath;
  switch (writer.write(dir.file("body").c_str(), dir.file("a.map").c_str(), Version, stampedPath)) {
    case MapWriter::Outcome::Stamped:
      return {"", readFile(stampedPath)};
    case MapWriter::Outcome::AsItCame:
      return {"", body};
    case MapWriter::Outcome::NotXml:
      return {"Downloaded file is not a map (not well-formed XML)", OldMap};
    case MapWriter::Outcome::WebPage:
      return {"Downloaded file is not a map (a web page)", OldMap};
    case MapWriter::Outcome::NotWritable:
      return {"Downloaded map cannot be written back as XML", OldMap};
    default:
      return {"Failed writing destination file", OldMap};
  }
}

TEST_F(MapInstallerTest, InstallsInOnePassWhatTwoPassesInstall) {
  const std::string filler =
      "<tiles>" + std::string(MapWriter::HeldBackLimit + 100, 't') + "</tiles>";
  const std::string longWait = "<!--c-->" + std::string(MapWriter::HeldBackLimit + 100, 'w');
  const std::vector<std::pair<const char*, std::string>> bodies = {
      {"stamped", "<map><meta><version>1</version></meta><tiles/></map>"},
      {"meta without version", "<map><meta><name>x</name></meta></map>"},
      {"meta after much output", "<map>" + filler + "<meta/></map>"},
      {"long wait for a comment's layout", "<map><meta>" + longWait + "</meta></map>"},
      {"comment, then an element", "<map><meta/><!-- c --><tiles/>\n</map>"},
      {"no meta", "<map><tiles/></map>"},
      {"no meta, with a declaration", "<?xml version=\"1.0\"?>\n<map>\r\n<t a='1'/></map>\n"},
      {"no meta after much output", "<map>" + filler + "</map>"},
      {"no meta, not writable", "<?xml version=\"1.1\"?><map>&#x1;</map>"},
      {"not writable", "<?xml version=\"1.1\"?><map><meta/>&#x1;</map>"},
      {"iso-8859-1",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><map n=\"\xe9\"><meta/></map>"},
      {"utf-16", std::string("\xff\xfe<\0m\0>\0<\0m\0e\0t\0a\0/\0>\0<\0/\0m\0>\0", 30)},
      {"entities",
       "<!DOCTYPE map [<!ENTITY m \"<meta><version>8</version></meta>\">]><map>&m;</map>"},
      {"web page", "<html><meta/></html>"},
      {"web page, not well formed", "<html><body>"},
      {"not xml", "Service Unavailable"},
      {"empty", ""},
      {"cut short", "<map><meta><version>1</version></meta><tiles>"},
  };
  struct Framing {
    const char* name;
    std::string (*frame)(const std::string&);
  };
  const Framing framings[] = {{"sized", sized}, {"chunked", chunked}, {"until close", untilClose}};
  for (const auto& [name, body] : bodies) {
    const TwoPass expected = installInTwoPasses(body);
    for (const Framing& framing : framings) {
      const std::string label = std::string(name) + ", " + framing.name;
      TempDir dir;
      dir.write("a.map", OldMap);
      ScriptedServer server;
      // Small pieces: the parser's reads span many receives.
      server.readRequest().send(framing.frame(body), 4093);
      server.start();
      const bool installed = installer_.install(server.url("/a.map").c_str(),
                                                dir.file("a.map").c_str(), Version, noNames_);
      server.finish();
      EXPECT_EQ(installed, expected.error.empty()) << label;
      if (!installed) {
        EXPECT_EQ(installer_.getErrorText(), expected.error) << label;
      }
      EXPECT_TRUE(dir.read("a.map") == expected.map) << label;
      EXPECT_EQ(dir.listing(), "a.map\n") << label;
    }
  }
}

// The two-pass reference itself holds the stamped maps equal to the tree's.
TEST_F(MapInstallerTest, AStampedMapIsWhatTheTreeWrites) {
  TempDir dir;
  const std::string body =
      "<map a='1'><meta><!-- s --><version>3</version></meta><t>\xc3\xa9</t></map>";
  dir.write("body", body);
  ScriptedServer server;
  server.readRequest().send(sized(body), 5);
  server.start();
  ASSERT_TRUE(installer_.install(server.url("/a.map").c_str(), dir.file("a.map").c_str(), Version,
                                 noNames_))
      << installer_.getErrorText();
  server.finish();
  const std::optional<std::string> tree = TreeAndStream::writeTree(dir.file("body"), Version);
  ASSERT_TRUE(tree.has_value());
  EXPECT_EQ(dir.read("a.map"), *tree);
  EXPECT_EQ(dir.listing(), "a.map\nbody\n");
}

// The body's own failure is told before what the parser made of it.
TEST_F(MapInstallerTest, AFailedDownloadIsToldBeforeWhatTheBodyHeld) {
  const std::string map = "<map><meta/><tiles/></map>";
  struct Case {
    const char* name;
    std::string answer;
    uint64_t expectedSize;  // 0: no check
    std::string error;
  };
  const Case cases[] = {
      {"cut short", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n" + map, 0,
       "File shorter than announced by server"},
      {"web page of the wrong size", sized("<html><meta/></html>"), 21,
       "Size mismatch: expected 21 bytes, received 20"},
      {"map of the wrong size", untilClose(map), 5,
       "Size mismatch: expected 5 bytes, received more"},
      {"not found", "HTTP/1.0 404 Not Found\r\n\r\n", 0, "404 - Not Found"},
  };
  for (const Case& testCase : cases) {
    TempDir dir;
    dir.write("a.map", OldMap);
    ScriptedServer server;
    server.readRequest().send(testCase.answer, 3);
    server.start();
    BodyCheck check;
    if (testCase.expectedSize != 0) check.expectSize(testCase.expectedSize);
    EXPECT_FALSE(installer_.install(server.url("/a.map").c_str(), dir.file("a.map").c_str(),
                                    Version, noNames_, &check))
        << testCase.name;
    server.finish();
    EXPECT_EQ(installer_.getErrorText(), testCase.error) << testCase.name;
    EXPECT_EQ(dir.read("a.map"), OldMap) << testCase.name;
    EXPECT_EQ(dir.listing(), "a.map\n") << testCase.name;
  }
}

// Another run put this version in place while the body came: the map there
// is read again just before the rename and kept.
TEST_F(MapInstallerTest, AMapMadeUpToDateMeanwhileIsLeftAsItIs) {
  TempDir dir;
  dir.write("a.map", OldMap);
  const std::string theirs = "<map><meta><version>9</version></meta><theirs/></map>";
  const std::string answer = sized("<map><meta><version>2</version></meta><mine/></map>");
  ScriptedServer server;
  server.readRequest().send(answer.substr(0, answer.size() - 10)).answer([&](const std::string&) {
    dir.write("a.map", theirs);
    return answer.substr(answer.size() - 10);
  });
  server.start();
  ASSERT_TRUE(installer_.install(server.url("/a.map").c_str(), dir.file("a.map").c_str(), Version,
                                 noNames_))
      << installer_.getErrorText();
  server.finish();
  EXPECT_TRUE(installer_.isLastLeftAsItWas());
  EXPECT_EQ(dir.read("a.map"), theirs);
  EXPECT_EQ(dir.listing(), "a.map\n");
}

}  // namespace
