#include "support/webservers/LongHeaderServer.h"

namespace {

const char* const Binary = "/usr/bin/python3";
const char* const Script = KORVEL_SOURCE_DIR "/tests/support/interop/long_header_server.py";

}  // namespace

std::string LongHeaderServer::missing() { return missingProgram(Binary, "python3"); }

LongHeaderServer::LongHeaderServer(const std::string& root, const std::string& stateDir)
    : ForegroundServer(root, stateDir) {
  start();
}

std::vector<std::string> LongHeaderServer::prepare(int port) {
  return {Binary, "-u", Script, "--bind", "127.0.0.1", "--directory", root(), std::to_string(port)};
}
