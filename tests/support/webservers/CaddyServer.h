#pragma once

// Caddy's file server (Debian package caddy, `caddy file-server`): plain
// HTTP on 127.0.0.1, nothing kept on disk, folders listed (so a folder's
// address without its slash is redirected, as other servers do).

#include <string>
#include <vector>

#include "support/webservers/ForegroundServer.h"

class CaddyServer : public ForegroundServer {
 public:
  static std::string missing();
  CaddyServer(const std::string& root, const std::string& stateDir);

 private:
  std::vector<std::string> prepare(int port) override;
};
