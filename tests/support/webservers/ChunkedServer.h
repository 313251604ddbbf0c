#pragma once

// A scripted server (tests/support/interop/chunked_server.py) that answers
// every request, HTTP/1.0 included, with HTTP/1.1 and a chunked body: chunks
// of varying size, some with extensions, and a trailer; as application
// servers and proxies do.

#include <string>
#include <vector>

#include "support/webservers/ForegroundServer.h"

class ChunkedServer : public ForegroundServer {
 public:
  // Empty when the server can be run here; otherwise why not.
  static std::string missing();

  // Serves `root`; configuration, logs and output go to `stateDir`.
  ChunkedServer(const std::string& root, const std::string& stateDir);

 private:
  std::vector<std::string> prepare(int port) override;
};
