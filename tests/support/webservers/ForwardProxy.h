#pragma once

// A forward proxy (squid or tinyproxy, Debian's packages) in front of a
// folder served by Python's http.server: the program reaches the server
// only through the proxy, as a host whose way to the web is a proxy does.
// url() names the server; proxyUrl() is what http_proxy is set to.

#include <memory>
#include <string>
#include <vector>

#include "support/files/TempDir.h"
#include "support/webservers/ForegroundServer.h"
#include "support/webservers/PythonServer.h"

class ForwardProxy : public WebServer {
 public:
  enum class Kind { Squid, Tinyproxy };

  static std::string missing(Kind kind);

  ForwardProxy(Kind kind, const std::string& root, const std::string& stateDir);
  ~ForwardProxy() override;

  bool isRunning() const override;
  std::string url(const std::string& path) const override;
  std::string diagnostics() const override;
  // "http://127.0.0.1:<port>"
  std::string proxyUrl() const;
  // The proxy's own logs: the requests it passed on.
  std::string proxyDiagnostics() const;

 private:
  class Proxy;

  std::unique_ptr<PythonServer> origin_;
  // The proxy's configuration and logs: outlives the proxy.
  TempDir proxyState_;
  std::unique_ptr<Proxy> proxy_;
};
