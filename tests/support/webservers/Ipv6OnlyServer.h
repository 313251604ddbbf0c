#pragma once

// Python's http.server listening on ::1 only, as a host with IPv6 alone (or
// a server bound to "localhost" that the system reads as ::1) offers it. Its
// URL names it by the literal "[::1]", or by a name of this machine that
// resolves to ::1 (its IPv4 address, if it has one too, finds nothing).

#include <string>
#include <vector>

#include "support/webservers/ForegroundServer.h"

class Ipv6OnlyServer : public ForegroundServer {
 public:
  enum class Reached { ByLiteral, ByName };

  // Empty when the server can be run here and reached as asked; otherwise
  // why not.
  static std::string missing(Reached reached);
  // A name among "localhost", "ip6-localhost" and "ip6-loopback" that this
  // machine resolves to ::1 (among other addresses perhaps); empty if none.
  static std::string loopbackName();

  Ipv6OnlyServer(const std::string& root, const std::string& stateDir, Reached reached);

  std::string url(const std::string& path) const override;

 private:
  std::vector<std::string> prepare(int port) override;

  Reached reached_;
};
