/*
 * Writes a lighttpd configuration into the state folder and returns the command line that runs
 * lighttpd on it.
 */
#include "support/webservers/LighttpdServer.h"

#include "support/files/TempDir.h"

namespace {

const char* const Binary = "/usr/sbin/lighttpd";

}  // namespace

std::string LighttpdServer::missing() { return missingProgram(Binary, "lighttpd"); }

LighttpdServer::LighttpdServer(const std::string& root, const std::string& stateDir)
    : ForegroundServer(root, stateDir) {
  start();
}

std::vector<std::string> LighttpdServer::prepare(int port) {
  const std::string& s = stateDir();
  // The paths stand in double quotes in the configuration, so they must not contain a double quote
  // themselves.
  writeFile(s + "/lighttpd.conf", "server.document-root = \"" + root() +
                                      "\"\n"
                                      "server.bind = \"127.0.0.1\"\n"
                                      "server.port = " +
                                      std::to_string(port) +
                                      "\n"
                                      "server.errorlog = \"" +
                                      s +
                                      "/error.log\"\n"
                                      "server.modules = (\"mod_accesslog\")\n"
                                      "accesslog.filename = \"" +
                                      s +
                                      "/access.log\"\n"
                                      "mimetype.assign = (\".xml\" => \"application/xml\")\n");
  // -D keeps lighttpd in the foreground; without it the program would detach, and the process
  // first started would no longer be the server.
  return {Binary, "-D", "-f", s + "/lighttpd.conf"};
}
