/*
 * Passes the result of a check to the service manager and, if a path was given, to a status file.
 * Both carry the same start time, and a failure flag kept between calls limits repeated warnings.
 */
#include "driver/ServiceReport.h"

#include <utility>

#include "driver/StatusFile.h"
#include "driver/StatusLine.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/ServiceNotifier.h"
#include "updater/CheckReport.h"

ServiceReport::ServiceReport(Console& console, std::string statusFile,
                             std::string configurationPath)
    : console_(console),
      statusFile_(std::move(statusFile)),
      configurationPath_(std::move(configurationPath)) {}

void ServiceReport::checked(const CheckReport& report, int64_t millisecondsToNext) {
  // The wall clock at the check's start, from how long ago it started by the
  // monotonic clock: the wall clock may have been set since.
  const int64_t wallNow = FileSystem::getFileClockTime() / 1000000000;
  const int64_t sinceStart = (clock_->getMilliseconds() - report.startMilliseconds) / 1000;
  // A negative difference counts as zero, so the start never lies in the future.
  const int64_t startSeconds = wallNow - (sinceStart > 0 ? sinceStart : 0);
  // Rounded up to whole seconds: 1500 ms becomes 2 s.
  const int64_t nextSeconds =
      millisecondsToNext < 0 ? -1 : wallNow + (millisecondsToNext + 999) / 1000;
  ServiceNotifier::notify("STATUS=" + StatusLine::format(report, startSeconds, nextSeconds));

  if (statusFile_.empty()) return;
  if (StatusFile::write(statusFile_, report, startSeconds, configurationPath_)) {
    // A successful write clears the flag, so a later failure is told anew.
    statusFileFailed_ = false;
  } else if (!statusFileFailed_) {
    statusFileFailed_ = true;
    console_.report(ConsolePriority::Warning, "Cannot write the status file %s\n",
                    statusFile_.c_str());
  }
}
