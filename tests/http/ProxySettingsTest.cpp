#include "http/ProxySettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/process/EnvironmentVariable.h"

namespace {

TEST(ProxySettingsTest, ReadsTheProxyAddressAsCurlDoes) {
  struct ProxyCase {
    std::string url;
    bool usable;
    std::string host;
    unsigned short port;
    std::string name;
    std::string authorization;
  };
  const ProxyCase cases[] = {
      {"http://proxy.example.org:3128", true, "proxy.example.org", 3128, "proxy.example.org:3128",
       ""},
      {"proxy.example.org:3128/", true, "proxy.example.org", 3128, "proxy.example.org:3128", ""},
      {"HTTP://proxy.example.org", true, "proxy.example.org", 1080, "proxy.example.org:1080", ""},
      {"http://10.0.0.1:8080/ignored?x", true, "10.0.0.1", 8080, "10.0.0.1:8080", ""},
      {"http://[::1]:3128", true, "::1", 3128, "[::1]:3128", ""},
      // RFC 7617's example; the password may hold '@' and ':' once escaped.
      {"http://Aladdin:open%20sesame@proxy:3128", true, "proxy", 3128, "proxy:3128",
       "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
      {"http://user:p%40ss:w@proxy:3128", true, "proxy", 3128, "proxy:3128",
       "Basic dXNlcjpwQHNzOnc="},
      {"http://user@proxy:3128", true, "proxy", 3128, "proxy:3128", "Basic dXNlcjo="},
      {"socks5://proxy:1080", false, "", 0, "", ""},
      {"https://proxy:443", false, "", 0, "", ""},
      {"http://:3128", false, "", 0, "", ""},
      {"http://proxy:99999", false, "proxy", 0, "", ""},
      {"http://proxy:abc", false, "proxy", 0, "", ""},
  };
  for (const ProxyCase& testCase : cases) {
    ProxySettings proxy(testCase.url.c_str(), nullptr);
    EXPECT_TRUE(proxy.isSet()) << testCase.url;
    EXPECT_EQ(proxy.isUsable(), testCase.usable) << testCase.url;
    if (!testCase.usable) {
      EXPECT_EQ(proxy.getAuthorization(), "") << testCase.url;
      continue;
    }
    EXPECT_EQ(proxy.getHost(), testCase.host) << testCase.url;
    EXPECT_EQ(proxy.getPort(), testCase.port) << testCase.url;
    EXPECT_EQ(proxy.getName(), testCase.name) << testCase.url;
    EXPECT_EQ(proxy.getAuthorization(), testCase.authorization) << testCase.url;
    EXPECT_EQ(proxy.getName().find('@'), std::string::npos) << testCase.url;
  }
  for (const char* none : {static_cast<const char*>(nullptr), ""}) {
    ProxySettings proxy(none, nullptr);
    EXPECT_FALSE(proxy.isSet());
    EXPECT_FALSE(proxy.isUsedFor("maps.example.org", 80));
  }
}

TEST(ProxySettingsTest, NoProxyListsHostsReachedDirectly) {
  struct HostCase {
    std::string noProxy;
    std::string host;  // as split from a URL
    unsigned short port;
    bool viaProxy;
  };
  const HostCase cases[] = {
      {"", "maps.example.org", 80, true},
      {"*", "maps.example.org", 80, false},
      {"*.example.org", "maps.example.org", 80, true},  // curl takes no wildcards but "*" alone
      {"example.org", "example.org", 80, false},
      {"example.org", "maps.example.org", 80, false},
      {".example.org", "maps.example.org", 80, false},
      {".example.org", "example.org", 80, false},
      {"example.org", "badexample.org", 80, true},
      {"EXAMPLE.org", "Maps.Example.ORG", 80, false},
      {"localhost, 127.0.0.1", "localhost", 80, false},
      {"localhost,127.0.0.1", "127.0.0.1", 8080, false},
      {"localhost 127.0.0.1\tother", "other", 80, false},
      {"127.0.0.1", "127.0.0.2", 80, true},
      {"10.0.0.0/8", "10.20.30.40", 80, false},
      {"10.0.0.0/8", "11.0.0.1", 80, true},
      {"10.0.0.0/33", "10.0.0.1", 80, true},
      {"0.0.0.0/0", "192.0.2.1", 80, false},
      {"::1", "[::1]", 80, false},
      {"[::1]", "[::1]", 80, false},
      {"2001:db8::/32", "[2001:db8:1::5]", 80, false},
      {"2001:db8::/32", "[2001:db9::5]", 80, true},
      {"::1", "127.0.0.1", 80, true},
      // An address in the list does not match a name that resolves to it.
      {"127.0.0.1", "localhost", 80, true},
      {"maps.example.org:8080", "maps.example.org", 8080, false},
      {"maps.example.org:8080", "maps.example.org", 80, true},
      {"[::1]:8080", "[::1]", 8080, false},
      {"[::1]:8080", "[::1]", 80, true},
  };
  for (const HostCase& testCase : cases) {
    ProxySettings proxy("http://proxy:3128", testCase.noProxy.c_str());
    EXPECT_EQ(proxy.isUsedFor(testCase.host, testCase.port), testCase.viaProxy)
        << "no_proxy=\"" << testCase.noProxy << "\" host " << testCase.host << ":" << testCase.port;
  }
}

TEST(ProxySettingsTest, ReadsLowerCaseHttpProxyAndEitherNoProxy) {
  struct EnvironmentCase {
    std::string httpProxy;
    std::string upperHttpProxy;
    std::string noProxy;
    std::string upperNoProxy;
    bool viaProxy;  // for maps.example.org:80
  };
  const EnvironmentCase cases[] = {
      {"http://proxy:3128", "", "", "", true},
      // HTTP_PROXY alone is not read, as curl does not.
      {"", "http://proxy:3128", "", "", false},
      {"http://proxy:3128", "", "example.org", "", false},
      {"http://proxy:3128", "", "", "example.org", false},
      // no_proxy first; NO_PROXY only when it is empty.
      {"http://proxy:3128", "", "other.org", "example.org", true},
  };
  // Windows' variable names ignore letter case: there http_proxy and
  // HTTP_PROXY are one variable, which curl reads too, and only the cases
  // that set one of each pair stand.
  bool namesIgnoreCase = false;
  {
    EnvironmentVariable probe("KorvelCaseProbe", "1");
    namesIgnoreCase = std::getenv("KORVELCASEPROBE") != nullptr;
  }
  for (const EnvironmentCase& testCase : cases) {
    if (namesIgnoreCase && (!testCase.upperHttpProxy.empty() ||
                            (!testCase.noProxy.empty() && !testCase.upperNoProxy.empty()))) {
      continue;
    }
    // Upper case first: where names ignore case, the lower-case value set
    // after it is the one that stays.
    EnvironmentVariable upperHttpProxy("HTTP_PROXY", testCase.upperHttpProxy);
    EnvironmentVariable upperNoProxy("NO_PROXY", testCase.upperNoProxy);
    EnvironmentVariable httpProxy("http_proxy", testCase.httpProxy);
    EnvironmentVariable noProxy("no_proxy", testCase.noProxy.empty() && namesIgnoreCase
                                                ? testCase.upperNoProxy
                                                : testCase.noProxy);
    const ProxySettings proxy = ProxySettings::fromEnvironment();
    EXPECT_EQ(proxy.isUsedFor("maps.example.org", 80), testCase.viaProxy)
        << testCase.httpProxy << "|" << testCase.upperHttpProxy << "|" << testCase.noProxy << "|"
        << testCase.upperNoProxy;
  }
}

}  // namespace
