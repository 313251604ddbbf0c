#pragma once

// The one line a service manager shows for the service (systemd's STATUS=,
// in `systemctl status`): when the last check ran, what it did, why it failed
// and when the next one is due. Times in UTC, so that the line reads the same
// whatever the host's zone.

#include <cstdint>
#include <string>

struct CheckReport;

class StatusLine {
 public:
  // For instance "Last check 2026-12-19 06:00:00 UTC: 2 maps updated; next
  // check 2026-12-19 06:01:01 UTC". `startSeconds` and `nextSeconds` are
  // seconds since 1970-01-01 UTC; a negative `nextSeconds` leaves the next
  // check out (a single check).
  static std::string format(const CheckReport& report, int64_t startSeconds, int64_t nextSeconds);

  // "YYYY-MM-DD HH:MM:SS UTC".
  static std::string formatTime(int64_t seconds);
};
