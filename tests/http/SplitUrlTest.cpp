#include <gtest/gtest.h>

#include <string>

#include "http/HttpFetcher.h"

namespace {

struct SplitCase {
  std::string input;
  bool result;
  std::string scheme;
  std::string host;
  unsigned short port;
  std::string path;
};

struct Split {
  bool result;
  std::string scheme;
  std::string host;
  unsigned short port;
  std::string path;
};

// With the fetcher's own sizes.
Split split(const std::string& url) {
  char scheme[64];
  char host[256];
  char path[1024];
  unsigned short port = 12345;
  bool result = HttpFetcher::splitUrl(url.c_str(), scheme, sizeof scheme, host, sizeof host, &port,
                                      path, sizeof path);
  return {result, scheme, host, port, path};
}

template <size_t N>
void expectSplits(const SplitCase (&cases)[N]) {
  for (const SplitCase& testCase : cases) {
    Split result = split(testCase.input);
    EXPECT_EQ(result.result, testCase.result) << testCase.input;
    EXPECT_EQ(result.scheme, testCase.scheme) << testCase.input;
    EXPECT_EQ(result.host, testCase.host) << testCase.input;
    EXPECT_EQ(result.port, testCase.port) << testCase.input;
    EXPECT_EQ(result.path, testCase.path) << testCase.input;
  }
}

TEST(SplitUrlTest, SplitsSchemeHostPortAndPath) {
  const SplitCase cases[] = {
      {"http://mapsrv/maps/a b.map", true, "http", "mapsrv", 0, "/maps/a b.map"},
      {"HTTP://MapSrv/Feed?x=1&time=5", true, "HTTP", "MapSrv", 0, "/Feed?x=1&time=5"},
      {"mapsrv/x", true, "", "mapsrv", 0, "/x"},
      {"mapsrv", true, "", "mapsrv", 0, ""},
      {"http://mapsrv", true, "http", "mapsrv", 0, ""},
      {"http://mapsrv?x=1", true, "http", "mapsrv?x=1", 0, ""},
      {"http://mapsrv\\dir\\f.map", true, "http", "mapsrv", 0, "\\dir\\f.map"},
      {"http://", true, "http", "", 0, ""},
      {"http:///x", true, "http", "", 0, "/x"},
      {"://mapsrv/x", false, "", "", 0, ""},
      {"mapsrv/a://b", true, "mapsrv/a", "b", 0, ""},
      {"", true, "", "", 0, ""},
      {"ftp://mapsrv/x", true, "ftp", "mapsrv", 0, "/x"},
      // Ports: a trailing :1..65535 on the host only.
      {"http://mapsrv:8080/x", true, "http", "mapsrv", 8080, "/x"},
      {"http://mapsrv:1", true, "http", "mapsrv", 1, ""},
      {"mapsrv:65535\\x", true, "", "mapsrv", 65535, "\\x"},
      {"http://mapsrv:080/x", true, "http", "mapsrv", 80, "/x"},
      {"http://mapsrv:0/x", true, "http", "mapsrv:0", 0, "/x"},
      {"http://mapsrv:65536/x", true, "http", "mapsrv:65536", 0, "/x"},
      {"http://mapsrv:99999999999999999999/x", true, "http", "mapsrv:99999999999999999999", 0,
       "/x"},
      {"http://mapsrv:/x", true, "http", "mapsrv:", 0, "/x"},
      {"http://mapsrv:80a/x", true, "http", "mapsrv:80a", 0, "/x"},
      {"http://mapsrv:-1/x", true, "http", "mapsrv:-1", 0, "/x"},
      {"http://:8080/x", true, "http", "", 8080, "/x"},
      {"http://mapsrv/x:8080", true, "http", "mapsrv", 0, "/x:8080"},
      {"http://1234/x", true, "http", "1234", 0, "/x"},
  };
  expectSplits(cases);
}

TEST(SplitUrlTest, CutsEachPartToItsBuffer) {
  std::string longScheme(100, 's');
  std::string longHost(300, 'h');
  std::string longPath = "/" + std::string(1999, 'p');
  const SplitCase cases[] = {
      {longScheme + "://mapsrv/x", true, longScheme.substr(0, 63), "mapsrv", 0, "/x"},
      {"http://" + longHost + "/x", true, "http", longHost.substr(0, 255), 0, "/x"},
      {"http://" + longHost, true, "http", longHost.substr(0, 255), 0, ""},
      {"http://" + longHost + ":8080/x", true, "http", longHost.substr(0, 255), 8080, "/x"},
      {"http://mapsrv" + longPath, true, "http", "mapsrv", 0, longPath.substr(0, 1023)},
  };
  expectSplits(cases);
}

TEST(SplitUrlTest, TinyBuffersStayTerminated) {
  char scheme[1] = {'x'};
  char host[2];
  char path[3];
  unsigned short port = 7;
  EXPECT_TRUE(HttpFetcher::splitUrl("http://mapsrv:81/abc", scheme, 1, host, 2, &port, path, 3));
  EXPECT_STREQ(scheme, "");
  EXPECT_STREQ(host, "m");
  EXPECT_STREQ(path, "/a");
  EXPECT_EQ(port, 81);
}

}  // namespace
