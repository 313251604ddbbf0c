#pragma once

// A folder served as http.server serves it, with a header of about 10 KB on
// every answer (tests/support/interop/long_header_server.py): the policy and
// cookie lines of a CDN or hosting panel.

#include <string>
#include <vector>

#include "support/webservers/ForegroundServer.h"

class LongHeaderServer : public ForegroundServer {
 public:
  static std::string missing();
  LongHeaderServer(const std::string& root, const std::string& stateDir);

 private:
  std::vector<std::string> prepare(int port) override;
};
