#pragma once

// Debian's lighttpd, serving a folder with its defaults (no directory
// listing).

#include <string>
#include <vector>

#include "support/webservers/ForegroundServer.h"

class LighttpdServer : public ForegroundServer {
 public:
  // Empty when the server can be run here; otherwise why not.
  static std::string missing();

  // Serves `root`; configuration, logs and output go to `stateDir`.
  LighttpdServer(const std::string& root, const std::string& stateDir);

 private:
  std::vector<std::string> prepare(int port) override;
};
