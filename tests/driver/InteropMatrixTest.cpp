// The real binary against the web servers operators put a feed on: each
// server serves the same folder of a feed and its maps, and the program runs
// twice with frequency 0. One table of cases, one test per server: also one
// on ::1 only (reached by literal and by name), one that compresses what
// nobody asked to be compressed, two forward proxies the program must go
// through, and one whose header is 10 KB.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/content/Compressed.h"
#include "support/files/TempDir.h"
#include "support/process/EnvironmentVariable.h"
#include "support/process/ProcessRunner.h"
#include "support/webservers/ApacheServer.h"
#include "support/webservers/BusyboxServer.h"
#include "support/webservers/CaddyServer.h"
#include "support/webservers/ChunkedServer.h"
#include "support/webservers/ForwardProxy.h"
#include "support/webservers/Ipv6OnlyServer.h"
#include "support/webservers/LighttpdServer.h"
#include "support/webservers/LongHeaderServer.h"
#include "support/webservers/NginxServer.h"
#include "support/webservers/NodeStaticServer.h"
#include "support/webservers/PythonServer.h"
#include "support/webservers/ServerProcess.h"
#include "support/webservers/VarnishServer.h"
#include "support/webservers/WebServer.h"
#include "updater/FeedUpdater.h"

namespace {

// What the first run does with an item; the second run does nothing more.
enum class Outcome {
  Fetched,  // downloaded and stamped with the feed's version
  Kept,     // up to date: no request, the file stays as it was
  Refused,  // the download fails: the old file stays, or none appears
};

struct MapCase {
  const char* what;
  const char* title;   // the item's title, the file name in the save folder
  const char* link;    // the path of the item's link on the server
  const char* served;  // file name under www/maps, nullptr for none
  int localStamp;      // stamp of the local copy before the first run, -1 for none
  int version;         // the feed's version
  Outcome outcome;
  const char* reason;  // for Refused: the error text, a final '*' matching any rest
  const char* told;    // for Refused: the line after the error, or nullptr for none
};

const MapCase Cases[] = {
    {"a new map", "New.map", "/maps/New.map", "New.map", -1, 3, Outcome::Fetched, "", nullptr},
    {"an outdated map", "Old.map", "/maps/Old.map", "Old.map", 1, 4, Outcome::Fetched, "", nullptr},
    {"an up-to-date map", "Current.map", "/maps/Current.map", "Current.map", 2, 2, Outcome::Kept,
     "", nullptr},
    {"a title with a space and a non-ASCII letter", "Fj\xC3\xB6rd Pass.map",
     "/maps/Fj\xC3\xB6rd Pass.map", "Fj\xC3\xB6rd Pass.map", -1, 1, Outcome::Fetched, "", nullptr},
    {"a link already escaped", "\xC3\x86r\xC3\xB8.map", "/maps/%C3%86r%C3%B8.map",
     "\xC3\x86r\xC3\xB8.map", -1, 1, Outcome::Fetched, "", nullptr},
    {"a large map", "Large.map", "/maps/Large.map", "Large.map", -1, 5, Outcome::Fetched, "",
     nullptr},
    {"a 404 with the server's own error page", "Missing.map", "/maps/Missing.map", nullptr, 1, 2,
     Outcome::Refused, "404 - *", nullptr},
    // Every server redirects to "/maps/"; a redirect is not followed, but told.
    {"a link to a folder", "Folder.map", "/maps", nullptr, -1, 1, Outcome::Refused, "30*",
     "The server points to *"},
};

// A large map: a few MiB of tiles, its last element a marker that only a
// complete body carries.
const char LargeEnd[] = "<end>the last tile</end>";

std::string servedMap(const std::string& name) {
  std::string body = "<map><meta><author>interop</author></meta><name>" + name + "</name>";
  if (name == "Large.map") {
    body.reserve(4 << 20);
    for (int tile = 0; body.size() < (4u << 20); ++tile) {
      body += "<tile x=\"" + std::to_string(tile % 512) + "\" y=\"" + std::to_string(tile / 512) +
              "\">grass rock water</tile>\n";
    }
    body += LargeEnd;
  }
  return body + "</map>\n";
}

std::string localMap(const std::string& name, int stamp) {
  return "<map><meta><version>" + std::to_string(stamp) + "</version></meta><name>" + name +
         " as it was</name></map>\n";
}

std::string feedOf(const WebServer& server) {
  std::string feed =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
      "<title>Interop</title><time>26-12-18 10:00:00</time>\n";
  for (const MapCase& c : Cases) {
    feed += std::string("<item><title>") + c.title + "</title><link>" + server.url(c.link) +
            "</link><version>" + std::to_string(c.version) + "</version></item>\n";
  }
  return feed + "</channel></rss>\n";
}

// The console lines of a run from "Checking RSS feed... " on, the final line
// end of the exit included.
std::vector<std::string> expectedLines(bool firstRun) {
  std::vector<std::string> lines = {"Checking RSS feed... "};
  for (const MapCase& c : Cases) {
    const std::string title = c.title;
    if (c.outcome == Outcome::Kept || (c.outcome == Outcome::Fetched && !firstRun)) continue;
    std::string opening = c.localStamp < 0 ? "Downloading " + title + "... "
                                           : "Updating " + title + " from version " +
                                                 std::to_string(c.localStamp) + " to version " +
                                                 std::to_string(c.version) + "... ";
    if (c.outcome == Outcome::Fetched) {
      lines.push_back(opening + "Done");
    } else {
      lines.push_back(opening + "Failed");
      lines.push_back("Error downloading " + title + ": " + c.reason);
      if (c.told != nullptr) lines.push_back(c.told);
    }
  }
  lines.push_back("");
  return lines;
}

// The save folder after the first run, as TempDir::listing gives it.
std::string expectedListing() {
  std::vector<std::string> names;
  for (const MapCase& c : Cases) {
    if (c.outcome != Outcome::Refused || c.localStamp >= 0) names.push_back(c.title);
  }
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const std::string& name : names) listing += name + "\n";
  return listing;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Line for line; an expected line ending in '*' takes any non-empty rest.
::testing::AssertionResult sameLines(const std::string& output,
                                     const std::vector<std::string>& expected) {
  const size_t check = output.find("Checking RSS feed... ");
  const std::vector<std::string> actual =
      linesOf(check == std::string::npos ? output : output.substr(check));
  bool same = actual.size() == expected.size();
  for (size_t i = 0; same && i < actual.size(); ++i) {
    const std::string& want = expected[i];
    if (!want.empty() && want.back() == '*') {
      const std::string prefix = want.substr(0, want.size() - 1);
      same = actual[i].size() > prefix.size() && actual[i].compare(0, prefix.size(), prefix) == 0;
    } else {
      same = actual[i] == want;
    }
  }
  if (same) return ::testing::AssertionSuccess();
  std::string wanted;
  for (const std::string& line : expected) wanted += line + "\n";
  return ::testing::AssertionFailure() << "expected lines:\n" << wanted << "output:\n" << output;
}

struct ServerKind {
  const char* name;
  std::string (*missing)();
  std::unique_ptr<WebServer> (*start)(const std::string& root, const std::string& stateDir);
  // Every served file also lies beside itself gzipped, as FILE.gz.
  bool precompressed = false;
};

// Names the server in gtest's messages.
void PrintTo(const ServerKind& kind, std::ostream* out) { *out << kind.name; }

template <class Server>
std::unique_ptr<WebServer> startServer(const std::string& root, const std::string& stateDir) {
  return std::make_unique<Server>(root, stateDir);
}

std::string nginxMissing() {
  return NginxServer::isInstalled()
             ? std::string()
             : std::string(NginxServer::Binary) + " is not installed (Debian package nginx-light)";
}

// nginx sending the .gz beside a file to every client, whether it offered
// gzip or not, as shared hosting often configures it.
std::unique_ptr<WebServer> startGzipStaticNginx(const std::string& root,
                                                const std::string& stateDir) {
  return std::make_unique<NginxServer>(root, stateDir, "gzip_static always;");
}

template <Ipv6OnlyServer::Reached reached>
std::string ipv6Missing() {
  return Ipv6OnlyServer::missing(reached);
}

template <Ipv6OnlyServer::Reached reached>
std::unique_ptr<WebServer> startIpv6Only(const std::string& root, const std::string& stateDir) {
  return std::make_unique<Ipv6OnlyServer>(root, stateDir, reached);
}

template <ForwardProxy::Kind kind>
std::string proxyMissing() {
  return ForwardProxy::missing(kind);
}

template <ForwardProxy::Kind kind>
std::unique_ptr<WebServer> startBehindProxy(const std::string& root, const std::string& stateDir) {
  return std::make_unique<ForwardProxy>(kind, root, stateDir);
}

void precompress(const std::string& folder) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".gz") continue;
    writeFile(entry.path().string() + ".gz",
              Compressed::of(readFile(entry.path().string()), Compressed::Form::Gzip));
  }
}

const ServerKind Servers[] = {
    {"nginx", nginxMissing, startServer<NginxServer>},
    {"apache", ApacheServer::missing, startServer<ApacheServer>},
    {"lighttpd", LighttpdServer::missing, startServer<LighttpdServer>},
    {"busybox", BusyboxServer::missing, startServer<BusyboxServer>},
    {"python", PythonServer::missing, startServer<PythonServer>},
    {"node", NodeStaticServer::missing, startServer<NodeStaticServer>},
    {"varnish", VarnishServer::missing, startServer<VarnishServer>},
    {"chunked", ChunkedServer::missing, startServer<ChunkedServer>},
    {"ipv6_literal", ipv6Missing<Ipv6OnlyServer::Reached::ByLiteral>,
     startIpv6Only<Ipv6OnlyServer::Reached::ByLiteral>},
    {"ipv6_name", ipv6Missing<Ipv6OnlyServer::Reached::ByName>,
     startIpv6Only<Ipv6OnlyServer::Reached::ByName>},
    {"nginx_gzip_static", nginxMissing, startGzipStaticNginx, true},
    {"squid", proxyMissing<ForwardProxy::Kind::Squid>, startBehindProxy<ForwardProxy::Kind::Squid>},
    {"tinyproxy", proxyMissing<ForwardProxy::Kind::Tinyproxy>,
     startBehindProxy<ForwardProxy::Kind::Tinyproxy>},
    {"caddy", CaddyServer::missing, startServer<CaddyServer>},
    {"long_header", LongHeaderServer::missing, startServer<LongHeaderServer>},
};

class InteropMatrixTest : public ::testing::TestWithParam<ServerKind> {};

TEST_P(InteropMatrixTest, UpdatesMapsTwice) {
  const ServerKind& kind = GetParam();
  // Under Wine the Linux servers could be started but not stopped.
  const std::string unsupported = ServerProcess::unsupportedReason();
  if (!unsupported.empty()) GTEST_SKIP() << unsupported;
  const std::string missing = kind.missing();
  if (!missing.empty()) GTEST_SKIP() << missing;

  // The served and the program's files in the system's temporary folder,
  // which Apache's workers may read when root runs the test (they run as
  // nobody then); each server's configuration and logs under the build
  // folder.
  TempDir dir;
  TempDir state(KORVEL_BUILD_DIR "/interop/runs");
  for (const char* folder : {"www/maps", "work/maps"}) {
    std::filesystem::create_directories(dir.file(folder));
  }
  for (const MapCase& c : Cases) {
    if (c.served != nullptr) writeFile(dir.file("www/maps/") + c.served, servedMap(c.served));
    if (c.localStamp >= 0) {
      writeFile(dir.file("work/maps/") + c.title, localMap(c.title, c.localStamp));
    }
  }
  std::unique_ptr<WebServer> server = kind.start(dir.file("www"), state.path());
  ASSERT_TRUE(server->isRunning()) << kind.name << " did not start:\n" << server->diagnostics();
  const std::string feed = feedOf(*server);
  writeFile(dir.file("www/feed.xml"), feed);
  if (kind.precompressed) precompress(dir.file("www"));
  // The program goes through a proxy only where the row puts one.
  const ForwardProxy* proxy = dynamic_cast<const ForwardProxy*>(server.get());
  EnvironmentVariable httpProxy("http_proxy", proxy != nullptr ? proxy->proxyUrl() : "");
  EnvironmentVariable noProxy("no_proxy", "");
  EnvironmentVariable upperNoProxy("NO_PROXY", "");
  // The program appends "&time=..." to the address as configured.
  dir.write("work/config.xml", "<config><url>" + server->url("/feed.xml?server=eu1") +
                                   "</url><savepath>maps</savepath><frequency>0</frequency>"
                                   "</config>");

  ProcessResult first = runProcess(dir.file("work"));
  EXPECT_EQ(first.exitCode, 0) << kind.name;
  EXPECT_TRUE(sameLines(first.output, expectedLines(true))) << kind.name << "\n"
                                                            << server->diagnostics();
  EXPECT_EQ(readFile(dir.file("work/autoupdate.xml")), feed) << kind.name;

  // Only the maps: no temporary file left behind, no file for a refusal.
  EXPECT_EQ(dir.listing("work/maps"), expectedListing()) << kind.name;
  for (const MapCase& c : Cases) {
    const std::string path = dir.file("work/maps/") + c.title;
    const std::string content = readFile(path);
    if (c.outcome == Outcome::Fetched) {
      EXPECT_EQ(FeedUpdater::readMapVersion(path.c_str()), c.version)
          << kind.name << ": " << c.what;
      EXPECT_NE(content.find(std::string("<name>") + c.served + "</name>"), std::string::npos)
          << kind.name << ": " << c.what;
      if (std::string(c.served) == "Large.map") {
        EXPECT_NE(content.find(LargeEnd), std::string::npos) << kind.name << ": " << c.what;
      }
    } else if (c.localStamp >= 0) {
      EXPECT_EQ(content, localMap(c.title, c.localStamp)) << kind.name << ": " << c.what;
    } else {
      EXPECT_FALSE(std::filesystem::exists(path)) << kind.name << ": " << c.what;
    }
  }

  // The second run fetches the feed again and changes no file: a map
  // downloaded again would have been replaced by a new file.
  std::vector<std::string> before;
  std::vector<std::filesystem::file_time_type> times;
  for (const MapCase& c : Cases) {
    const std::string path = dir.file("work/maps/") + c.title;
    before.push_back(readFile(path));
    std::error_code none;
    times.push_back(std::filesystem::last_write_time(path, none));
  }
  const std::string listing = dir.listing("work/maps");
  ProcessResult second = runProcess(dir.file("work"));
  EXPECT_EQ(second.exitCode, 0) << kind.name;
  EXPECT_TRUE(sameLines(second.output, expectedLines(false))) << kind.name << "\n"
                                                              << server->diagnostics();
  for (size_t i = 0; i < sizeof Cases / sizeof Cases[0]; ++i) {
    const std::string path = dir.file("work/maps/") + Cases[i].title;
    std::error_code none;
    EXPECT_EQ(readFile(path), before[i]) << kind.name << ": " << Cases[i].what;
    EXPECT_EQ(std::filesystem::last_write_time(path, none), times[i])
        << kind.name << ": " << Cases[i].what;
  }
  EXPECT_EQ(dir.listing("work/maps"), listing) << kind.name;
  if (kind.precompressed) {
    // The large map came as its .gz: nginx logged far fewer body bytes than
    // the 4 MiB the file holds.
    const std::string log = server->diagnostics();
    const std::string line = "\"GET /maps/Large.map HTTP/1.0\" 200 ";
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << kind.name << "\n" << log;
    EXPECT_LT(std::stoul(log.substr(at + line.size())), 1000000ul) << kind.name << "\n" << log;
  }
  if (proxy != nullptr) {
    // The requests went through the proxy, with the whole URL (squid logs
    // it without its query).
    const std::string passed = proxy->proxyDiagnostics();
    EXPECT_NE(passed.find("GET " + server->url("/feed.xml?")), std::string::npos)
        << kind.name << "\n"
        << passed;
    EXPECT_NE(passed.find("GET " + server->url("/maps/Large.map")), std::string::npos)
        << kind.name << "\n"
        << passed;
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, InteropMatrixTest, ::testing::ValuesIn(Servers),
                         [](const ::testing::TestParamInfo<ServerKind>& server) {
                           return std::string(server.param.name);
                         });

}  // namespace
