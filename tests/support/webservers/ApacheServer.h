#pragma once

// Debian's Apache httpd (apache2), the event MPM with directory indexes, as
// an operator's default site serves a folder.

#include <string>
#include <vector>

#include "support/webservers/ForegroundServer.h"

class ApacheServer : public ForegroundServer {
 public:
  // Empty when the server can be run here; otherwise why not.
  static std::string missing();

  // Serves `root`; configuration, logs and output go to `stateDir`.
  ApacheServer(const std::string& root, const std::string& stateDir);

 private:
  std::vector<std::string> prepare(int port) override;
};
