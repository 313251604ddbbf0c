#pragma once

// The npm package http-server run by Debian's Node.js, serving a folder.
// Node's HTTP parser refuses a request line with raw bytes above 127. The
// package is installed under the build folder (scripts/test-interop.sh).

#include <string>
#include <vector>

#include "support/webservers/ForegroundServer.h"

class NodeStaticServer : public ForegroundServer {
 public:
  // Empty when the server can be run here; otherwise why not.
  static std::string missing();

  // Serves `root`; configuration, logs and output go to `stateDir`.
  NodeStaticServer(const std::string& root, const std::string& stateDir);

 private:
  std::vector<std::string> prepare(int port) override;
};
