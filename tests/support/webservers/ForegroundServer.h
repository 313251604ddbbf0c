#pragma once

// A web server that is one program started in the foreground with a
// configuration of its own: a subclass writes that configuration and names
// the command line; this class picks a free port, starts the program (again
// on another port when it lost the one it was given), and stops it when the
// object goes. Configuration, logs and output go to the state folder.

#include <string>
#include <vector>

#include "support/webservers/ServerProcess.h"
#include "support/webservers/WebServer.h"

class ForegroundServer : public WebServer {
 public:
  ~ForegroundServer() override = default;
  ForegroundServer(const ForegroundServer&) = delete;
  ForegroundServer& operator=(const ForegroundServer&) = delete;

  bool isRunning() const override { return process_.isRunning(); }
  std::string url(const std::string& path) const override;
  // The program's console output and every *.log file of the state folder.
  std::string diagnostics() const override;

  int port() const { return port_; }

 protected:
  // `root` is the folder served; `stateDir` exists.
  ForegroundServer(const std::string& root, const std::string& stateDir);

  // Starts the program; the constructor of a subclass calls this once its
  // own fields are set. False when it did not come up in five attempts. With
  // `ipv6` the program listens on ::1 only, and url() names it "[::1]".
  bool start(bool ipv6 = false);
  // Writes what the program needs for `port` into the state folder and
  // gives its command line, the program first by its full path.
  virtual std::vector<std::string> prepare(int port) = 0;

  // Empty when `program` can be run here; otherwise why not, naming the
  // Debian package that brings it.
  static std::string missingProgram(const std::string& program, const std::string& package);

  const std::string& root() const { return root_; }
  const std::string& stateDir() const { return stateDir_; }

 private:
  std::string root_;
  std::string stateDir_;
  int port_ = 0;
  bool ipv6_ = false;
  ServerProcess process_;
};
