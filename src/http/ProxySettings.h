#pragma once

// The forward proxy requests go through, read as curl reads its environment.
//
// `http_proxy` (lower case only: curl, like other clients, ignores
// HTTP_PROXY, which a web server's CGI environment may set from a request's
// "Proxy:" header) names the proxy: [http://][user[:password]@]host[:port],
// anything after the host and port ignored, the port 1080 when none is given
// (curl's default), a bracketed IPv6 literal as in a URL. The user and
// password are percent-decoded and sent as Basic credentials; they are never
// part of any text this class gives out. `no_proxy` (or else `NO_PROXY`)
// lists hosts reached directly, separated by commas or blanks: `*` alone for
// every host; a name, matching itself and every name ending in "." and it (a
// leading dot is dropped: ".example.org" and "example.org" are the same); an
// IPv4 or IPv6 address, optionally with "/bits" for a whole network,
// matching a host written as an address; any of those with ":port" matching
// that port only. Names compare without regard to ASCII letter case.

#include <string>
#include <vector>

#include "platform/IpAddress.h"

class ProxySettings {
 public:
  // No proxy: every request goes straight to its server.
  ProxySettings() = default;

  // From `proxyUrl` and `noProxy` (either may be null or empty). A proxy URL
  // with another scheme than http, or without a host, is kept as unusable:
  // isUsable() is false and every request that would use it fails.
  ProxySettings(const char* proxyUrl, const char* noProxy);

  // From the process's http_proxy and no_proxy (NO_PROXY).
  static ProxySettings fromEnvironment();

  // True when a proxy was named at all.
  bool isSet() const { return set_; }
  bool isUsable() const { return usable_; }

  // True when a request to `host` (as split from a URL: a bracketed IPv6
  // literal keeps its brackets) on `port` goes through the proxy.
  bool isUsedFor(const std::string& host, unsigned short port) const;

  // Where to connect: the host without brackets, and the port.
  const std::string& getHost() const { return host_; }
  unsigned short getPort() const { return port_; }
  // "host:port" ("[::1]:3128") for messages; never the credentials.
  const std::string& getName() const { return name_; }
  // The value of a Proxy-Authorization line ("Basic ..."), or empty.
  const std::string& getAuthorization() const { return authorization_; }

 private:
  struct Exception {
    std::string name;  // lower case, no leading dot; empty for an address
    bool isAddress = false;
    IpAddress address;
    int prefixBits = -1;  // for an address: bits that count, -1 for all
    int port = -1;        // -1: any port
  };

  void readNoProxy(const std::string& list);
  bool matches(const Exception& exception, const std::string& host, unsigned short port) const;

  bool set_ = false;
  bool usable_ = false;
  bool everyHostDirect_ = false;
  std::string host_;
  unsigned short port_ = 0;
  std::string name_;
  std::string authorization_;
  std::vector<Exception> exceptions_;
};
