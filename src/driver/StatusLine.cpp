/*
 * Formats a check report as one line, adding the optional parts only when they have something to
 * tell: failed and deferred maps when not zero, the failure text when the check failed, the next
 * time when it is not negative.
 */
#include "driver/StatusLine.h"

#include <cstdio>
#include <ctime>

#include "updater/CheckReport.h"

namespace {

// Only 1 takes the singular, so zero reads "0 maps updated".
std::string count(unsigned number, const char* singular, const char* plural) {
  return std::to_string(number) + " " + (number == 1 ? singular : plural);
}

}  // namespace

std::string StatusLine::formatTime(int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  // The program has one thread, so gmtime's shared result is safe here.
  const std::tm* utc = std::gmtime(&time);
  // gmtime gives null when the year does not fit its int field.
  if (utc == nullptr) return "?";
  char text[40];
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 print as 2026-12.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC", utc->tm_year + 1900,
                utc->tm_mon + 1, utc->tm_mday, utc->tm_hour, utc->tm_min, utc->tm_sec);
  return text;
}

std::string StatusLine::format(const CheckReport& report, int64_t startSeconds,
                               int64_t nextSeconds) {
  std::string line = "Last check " + formatTime(startSeconds) + ": " +
                     count(report.mapsUpdated, "map updated", "maps updated");
  if (report.mapsFailed != 0) line += ", " + std::to_string(report.mapsFailed) + " failed";
  if (report.mapsDeferred != 0) line += ", " + std::to_string(report.mapsDeferred) + " deferred";
  if (report.failed) line += "; failed: " + report.firstFailure;
  if (nextSeconds >= 0) line += "; next check " + formatTime(nextSeconds);
  return line;
}
