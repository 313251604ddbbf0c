/*
 * Writes a complete Apache configuration for one port and gives the command that runs it. The base
 * class calls prepare() from start(), anew for each port it tries, so the file always matches the
 * current port.
 */
#include "support/webservers/ApacheServer.h"

#include "support/files/TempDir.h"

namespace {

const char* const Binary = "/usr/sbin/apache2";
const char* const Modules = "/usr/lib/apache2/modules/";

}  // namespace

std::string ApacheServer::missing() { return missingProgram(Binary, "apache2"); }

ApacheServer::ApacheServer(const std::string& root, const std::string& stateDir)
    : ForegroundServer(root, stateDir) {
  // Called here and not in the base constructor, where the override of prepare() would not yet be
  // reachable.
  start();
}

std::vector<std::string> ApacheServer::prepare(int port) {
  const std::string& s = stateDir();
  std::string config = "ServerName 127.0.0.1\nListen 127.0.0.1:" + std::to_string(port) +
                       "\n"
                       "PidFile " +
                       s + "/httpd.pid\nDefaultRuntimeDir " + s + "\nErrorLog " + s +
                       "/error.log\n"
                       "CustomLog " +
                       s + "/access.log \"%h %t \\\"%r\\\" %>s %b \\\"%{User-Agent}i\\\"\"\n";
  // For "mime" this adds "LoadModule mime_module /usr/lib/apache2/modules/mod_mime.so".
  for (const char* module : {"mpm_event", "authz_core", "dir", "autoindex", "mime"}) {
    config +=
        std::string("LoadModule ") + module + "_module " + Modules + "mod_" + module + ".so\n";
  }
  // Root cannot be Apache's user; its workers then run as nobody, who may
  // read the test's folders.
  if (ServerProcess::runsAsRoot()) config += "User nobody\nGroup nogroup\n";
  config += "TypesConfig /etc/mime.types\nDocumentRoot " + root() + "\n<Directory " + root() +
            ">\n  Options Indexes\n  Require all granted\n</Directory>\n";
  writeFile(s + "/httpd.conf", config);
  // FOREGROUND keeps httpd from detaching, so the started process remains the server itself.
  return {Binary, "-DFOREGROUND", "-f", s + "/httpd.conf"};
}
