#include "support/webservers/BusyboxServer.h"

#include "support/files/TempDir.h"

namespace {

const char* const Binary = "/bin/busybox";

}  // namespace

std::string BusyboxServer::missing() { return missingProgram(Binary, "busybox"); }

BusyboxServer::BusyboxServer(const std::string& root, const std::string& stateDir)
    : ForegroundServer(root, stateDir) {
  start();
}

std::vector<std::string> BusyboxServer::prepare(int port) {
  // An empty configuration of its own, so that no /etc/httpd.conf applies;
  // -vv logs every request to the console output.
  writeFile(stateDir() + "/httpd.conf", "");
  return {Binary, "httpd",
          "-f",   "-vv",
          "-p",   "127.0.0.1:" + std::to_string(port),
          "-h",   root(),
          "-c",   stateDir() + "/httpd.conf"};
}
