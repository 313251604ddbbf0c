/*
 * Runs the Python script as a foreground server on the port the base class picks.
 */
#include "support/webservers/ChunkedServer.h"

namespace {

const char* const Binary = "/usr/bin/python3";
const char* const Script = KORVEL_SOURCE_DIR "/tests/support/interop/chunked_server.py";

}  // namespace

std::string ChunkedServer::missing() { return missingProgram(Binary, "python3"); }

ChunkedServer::ChunkedServer(const std::string& root, const std::string& stateDir)
    : ForegroundServer(root, stateDir) {
  start();
}

std::vector<std::string> ChunkedServer::prepare(int port) {
  // Python's -u leaves output unbuffered, so console text appears at once, even if the process is
  // killed.
  return {Binary, "-u", Script, "--bind", "127.0.0.1", "--directory", root(), std::to_string(port)};
}
