#pragma once

// Tells the world outside the console how the last check went: the service
// manager's status line (StatusLine through ServiceNotifier) and, when asked
// for, the monitoring file (StatusFile). Called by the loop after every check.

#include <cstdint>
#include <string>

class Console;
struct CheckReport;

class ServiceReport {
 public:
  // `statusFile` empty: no monitoring file. `configurationPath` labels it.
  // A file that cannot be written is told on `console`, which must outlive
  // this object.
  ServiceReport(Console& console, std::string statusFile, std::string configurationPath);

  // `millisecondsToNext`: -1 when no check follows.
  void checked(const CheckReport& report, int64_t millisecondsToNext);

 private:
  Console& console_;
  std::string statusFile_;
  std::string configurationPath_;
  // The last write of the monitoring file failed: said once, not at every check.
  bool statusFileFailed_ = false;
};
