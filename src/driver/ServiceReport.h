#pragma once

// Tells the world outside the console how the last check went: the service
// manager's status line (StatusLine through ServiceNotifier) and, when asked
// for, the monitoring file (StatusFile). Called by the loop after every check.

#include <cstdint>
#include <string>

#include "platform/Clock.h"

class Console;
struct CheckReport;

class ServiceReport {
 public:
  // `statusFile` empty: no monitoring file. `configurationPath` labels it.
  // A file that cannot be written is told on `console`, which must outlive
  // this object.
  ServiceReport(Console& console, std::string statusFile, std::string configurationPath);

  // The clock the updater times its checks by (by default the system's).
  // Not owned; it must outlive the report.
  void setClock(Clock* clock) { clock_ = clock; }

  // `millisecondsToNext`: -1 when no check follows.
  void checked(const CheckReport& report, int64_t millisecondsToNext);

 private:
  Console& console_;
  std::string statusFile_;
  std::string configurationPath_;
  Clock* clock_ = Clock::getSystemClock();
  // The last write of the monitoring file failed: said once, not at every check.
  bool statusFileFailed_ = false;
};
