#pragma once

// BusyBox's httpd applet, serving a folder: the small server of embedded
// systems and rescue images.

#include <string>
#include <vector>

#include "support/webservers/ForegroundServer.h"

class BusyboxServer : public ForegroundServer {
 public:
  // Empty when the server can be run here; otherwise why not.
  static std::string missing();

  // Serves `root`; configuration, logs and output go to `stateDir`.
  BusyboxServer(const std::string& root, const std::string& stateDir);

 private:
  std::vector<std::string> prepare(int port) override;
};
