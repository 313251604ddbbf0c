/*
 * Holds the platform-independent half of running nginx: choosing a port, writing the
 * configuration, and reading back the logs. The constructor calls start(), which picks a port and
 * has writeConfig() put it into nginx.conf. The logs named there are the ones accessLog() and
 * errorLog() read later.
 */
#include "support/webservers/NginxServer.h"

#include <filesystem>

#include "support/files/TempDir.h"
#include "support/servers/TestSocket.h"

// Starting and stopping nginx is in NginxServerPosix.cpp or NginxServerWindows.cpp.

// nginx cannot be told to bind port 0 and report it, so a start that loses
// the port to someone else is retried.
int pickFreePort() {
  // Port 0 lets the system choose. The socket is closed again so that nginx can bind the port, and
  // in between another program may take it.
  unsigned short port = 0;
  TestSocket::Handle socket = TestSocket::bindLoopback(&port, -1);
  if (socket == TestSocket::Invalid) return 0;
  TestSocket::close(socket);
  return port;
}

NginxServer::NginxServer(const std::string& root, const std::string& stateDir,
                         const std::string& serverDirectives)
    : root_(root), stateDir_(stateDir), serverDirectives_(serverDirectives) {
  // Each attempt picks a new port and rewrites nginx.conf for it. After five failures the object
  // still exists, with running_ false.
  for (int attempt = 0; attempt < 5 && !start(); ++attempt) {
  }
}

NginxServer::~NginxServer() { stop(); }

std::string NginxServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string NginxServer::accessLog() const { return readFile(stateDir_ + "/access.log"); }

std::string NginxServer::errorLog() const { return readFile(stateDir_ + "/error.log"); }

std::string NginxServer::diagnostics() const {
  return "error.log:\n" + errorLog() + "access.log:\n" + accessLog();
}

// s is the state folder as nginx sees it, while stateDir_ is the same folder as this process sees
// it; under Wine the two differ.
void NginxServer::writeConfig(const std::string& root, const std::string& s) const {
  for (const char* folder : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    std::filesystem::create_directories(stateDir_ + "/" + folder);
  }
  // With daemon and master_process off there is a single process to stop. By the types block
  // feed.xml goes out as application/xml, and feed.xml.gz as application/octet-stream.
  writeFile(stateDir_ + "/nginx.conf",
            "daemon off;\n"
            "master_process off;\n"
            "pid " +
                s +
                "/nginx.pid;\n"
                "error_log " +
                s +
                "/error.log info;\n"
                "events { worker_connections 64; }\n"
                "http {\n"
                "  access_log " +
                s +
                "/access.log;\n"
                "  client_body_temp_path " +
                s +
                "/client_body;\n"
                "  proxy_temp_path " +
                s +
                "/proxy;\n"
                "  fastcgi_temp_path " +
                s +
                "/fastcgi;\n"
                "  uwsgi_temp_path " +
                s +
                "/uwsgi;\n"
                "  scgi_temp_path " +
                s +
                "/scgi;\n"
                "  types { application/xml xml; }\n"
                "  default_type application/octet-stream;\n"
                "  server {\n"
                "    listen 127.0.0.1:" +
                std::to_string(port_) +
                ";\n"
                "    root " +
                root + ";\n    " + serverDirectives_ +
                "\n"
                "  }\n"
                "}\n");
}
