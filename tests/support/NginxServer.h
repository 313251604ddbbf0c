#pragma once

// Debian's nginx (/usr/sbin/nginx), started for one test as a child process
// with a configuration of its own: one process in the foreground, listening on
// 127.0.0.1 at a free port, serving the files of a folder, with its logs,
// pid file and temporary folders in a folder of the test. It is stopped when
// the object goes.

#include <sys/types.h>

#include <string>

class NginxServer {
 public:
  static constexpr const char* Binary = "/usr/sbin/nginx";
  static bool isInstalled();

  // Serves `root`; configuration, logs and temporary files go to `stateDir`.
  NginxServer(const std::string& root, const std::string& stateDir);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // False when nginx did not come up; errorLog() then says why.
  bool isRunning() const { return pid_ > 0; }
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path) const;

  std::string accessLog() const;
  std::string errorLog() const;

 private:
  bool start();
  void stop();

  std::string root_;
  std::string stateDir_;
  int port_ = 0;
  pid_t pid_ = -1;
};
