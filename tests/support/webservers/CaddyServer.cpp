#include "support/webservers/CaddyServer.h"

namespace {

const char* const Binary = "/usr/bin/caddy";

}  // namespace

std::string CaddyServer::missing() { return missingProgram(Binary, "caddy"); }

CaddyServer::CaddyServer(const std::string& root, const std::string& stateDir)
    : ForegroundServer(root, stateDir) {
  start();
}

std::vector<std::string> CaddyServer::prepare(int port) {
  // The file-server command keeps nothing on disk: no autosaved
  // configuration, no certificates (plain HTTP).
  return {Binary,    "file-server", "--root",
          root(),    "--listen",    "127.0.0.1:" + std::to_string(port),
          "--browse"};
}
