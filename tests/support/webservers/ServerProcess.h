#pragma once

// A web server program run for one test as a child process in the
// foreground: its own process group, its output in a file of the test, and
// stopped with everything it started when the object goes. The servers are
// Linux programs; a Windows test run under Wine starts none (see
// unsupportedReason).

#include <cstdint>
#include <string>
#include <vector>

class ServerProcess {
 public:
  // Empty where servers can be run; otherwise why they cannot.
  static std::string unsupportedReason();
  // True when `path` names an executable file.
  static bool isExecutable(const std::string& path);
  // True when the servers would run as root (which some refuse to be).
  static bool runsAsRoot();

  ServerProcess() = default;
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Runs `arguments` (the program first, by its full path) with standard
  // output and error appended to `outputFile`, and waits up to ten seconds
  // for something to accept connections on 127.0.0.1:`port`. False when the
  // program exited or did not listen in time; it is stopped then. The
  // program and all it starts carry KORVEL_TEST_SERVER=`outputFile` in their
  // environment, by which a script finds any that were left behind.
  bool start(const std::vector<std::string>& arguments, const std::string& outputFile, int port,
             bool ipv6 = false);
  // Ends the process group: SIGTERM, then SIGKILL after two seconds. A
  // process that is not running is left alone.
  void stop();
  bool isRunning() const { return pid_ > 0; }

 private:
  std::int64_t pid_ = -1;
};
