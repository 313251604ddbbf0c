#include "support/webservers/PythonServer.h"

namespace {

const char* const Binary = "/usr/bin/python3";

}  // namespace

std::string PythonServer::missing() { return missingProgram(Binary, "python3"); }

PythonServer::PythonServer(const std::string& root, const std::string& stateDir)
    : ForegroundServer(root, stateDir) {
  start();
}

std::vector<std::string> PythonServer::prepare(int port) {
  return {Binary,      "-u",          "-m",   "http.server",       "--bind",
          "127.0.0.1", "--directory", root(), std::to_string(port)};
}
