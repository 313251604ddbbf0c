#pragma once

// Python's `python3 -m http.server`, serving a folder: the server an
// operator starts by hand. It reads the request line as Latin-1, so a raw
// UTF-8 letter in a path names another file; %XX is decoded as UTF-8.

#include <string>
#include <vector>

#include "support/webservers/ForegroundServer.h"

class PythonServer : public ForegroundServer {
 public:
  // Empty when the server can be run here; otherwise why not.
  static std::string missing();

  // Serves `root`; configuration, logs and output go to `stateDir`.
  PythonServer(const std::string& root, const std::string& stateDir);

 private:
  std::vector<std::string> prepare(int port) override;
};
