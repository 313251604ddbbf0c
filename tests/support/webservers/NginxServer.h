#pragma once

// Debian's nginx (/usr/sbin/nginx, or the binary unpacked from its package
// that the build names), started for one test as a child process
// with a configuration of its own: one process in the foreground, listening on
// 127.0.0.1 at a free port, serving the files of a folder, with its logs,
// pid file and temporary folders in a folder of the test. It is stopped when
// the object goes. Under Wine the Windows tests start the same Linux nginx.

#include <string>

#include "support/webservers/ServerProcess.h"
#include "support/webservers/WebServer.h"

class NginxServer : public WebServer {
 public:
  static constexpr const char* Binary = KORVEL_NGINX;
  static bool isInstalled();

  // Serves `root`; configuration, logs and temporary files go to `stateDir`.
  // `serverDirectives` go into the server block as they are ("gzip_static
  // always;").
  NginxServer(const std::string& root, const std::string& stateDir,
              const std::string& serverDirectives = "");
  ~NginxServer() override;
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // False when nginx did not come up; errorLog() then says why.
  bool isRunning() const override { return running_; }
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path) const override;

  std::string accessLog() const;
  std::string errorLog() const;
  std::string diagnostics() const override;

 private:
  bool start();
  void stop();
  // Writes nginx.conf for port_ into stateDir_; the paths inside are the ones
  // nginx sees.
  void writeConfig(const std::string& root, const std::string& state) const;

  std::string root_;
  std::string stateDir_;
  std::string serverDirectives_;
  int port_ = 0;
  bool running_ = false;
  // The POSIX side's child process; under Wine nginx is reached by its port.
  ServerProcess process_;
};

// A port on 127.0.0.1 that was free a moment ago; 0 when none was found.
int pickFreePort();
