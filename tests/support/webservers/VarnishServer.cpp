#include "support/webservers/VarnishServer.h"

#include <filesystem>

namespace {

const char* const Binary = "/usr/sbin/varnishd";

// Apache's own state folder inside Varnish's, made before Apache starts.
std::string backendDir(const std::string& stateDir) {
  const std::string dir = stateDir + "/apache";
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

std::string VarnishServer::missing() {
  std::string why = missingProgram(Binary, "varnish");
  return why.empty() ? ApacheServer::missing() : why;
}

VarnishServer::VarnishServer(const std::string& root, const std::string& stateDir)
    : ForegroundServer(root, stateDir), backend_(root, backendDir(stateDir)) {
  if (backend_.isRunning()) start();
}

std::string VarnishServer::diagnostics() const {
  return ForegroundServer::diagnostics() + "backend " + backend_.diagnostics();
}

std::vector<std::string> VarnishServer::prepare(int port) {
  // -j none: no jail, so it runs as whoever runs the test; -T none: no
  // management port to collide with.
  return {Binary, "-F",
          "-j",   "none",
          "-n",   stateDir() + "/work",
          "-a",   "127.0.0.1:" + std::to_string(port),
          "-b",   "127.0.0.1:" + std::to_string(backend_.port()),
          "-s",   "malloc,64m",
          "-T",   "none"};
}
