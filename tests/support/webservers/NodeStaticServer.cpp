#include "support/webservers/NodeStaticServer.h"

namespace {

const char* const Binary = "/usr/bin/node";
const char* const Script =
    KORVEL_BUILD_DIR "/interop/node/node_modules/http-server/bin/http-server";

}  // namespace

std::string NodeStaticServer::missing() {
  std::string why = missingProgram(Binary, "nodejs");
  if (!why.empty()) return why;
  // Node.js alone is not enough: the script comes from a separate npm install, so its absence gets
  // a message of its own.
  if (!ServerProcess::isExecutable(Script)) {
    return std::string(Script) + " is not installed (scripts/test-interop.sh installs it with npm)";
  }
  return std::string();
}

NodeStaticServer::NodeStaticServer(const std::string& root, const std::string& stateDir)
    : ForegroundServer(root, stateDir) {
  start();
}

std::vector<std::string> NodeStaticServer::prepare(int port) {
  // -c-1: no caching headers; directory listings stay on, as by default.
  return {Binary, Script, root(), "-a", "127.0.0.1", "-p", std::to_string(port), "-c-1"};
}
