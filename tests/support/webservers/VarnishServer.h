#pragma once

// Varnish Cache in front of Apache httpd: the caching proxy an operator puts
// before a feed. It starts its own Apache as the backend and stops it again.

#include <string>
#include <vector>

#include "support/webservers/ApacheServer.h"
#include "support/webservers/ForegroundServer.h"

class VarnishServer : public ForegroundServer {
 public:
  // Empty when the server can be run here; otherwise why not.
  static std::string missing();

  // Serves `root` through Apache; both keep their state under `stateDir`.
  VarnishServer(const std::string& root, const std::string& stateDir);

  std::string diagnostics() const override;

 private:
  std::vector<std::string> prepare(int port) override;

  ApacheServer backend_;
};
