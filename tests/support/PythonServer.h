#pragma once

// Python's `python3 -m http.server`, serving a folder: the server an
// operator starts by hand. It answers HTTP/1.0 and decodes the request line
// as Latin-1 after %XX decoding as UTF-8, so raw bytes above 127 miss.

#include <string>
#include <vector>

#include "support/ForegroundServer.h"

class PythonServer : public ForegroundServer {
 public:
  // Empty when the server can be run here; otherwise why not.
  static std::string missing();

  // Serves `root`; configuration, logs and output go to `stateDir`.
  PythonServer(const std::string& root, const std::string& stateDir);

 private:
  std::vector<std::string> prepare(int port) override;
};
