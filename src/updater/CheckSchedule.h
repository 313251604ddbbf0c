#pragma once

// When the next feed check is due and what it asks the feed for: the
// interval gate, the count of checks up to the next full one, the feed time
// sent back with each request, and the request URL made from it.
//
// A check is due at the first call and then once more than `frequency`
// seconds have passed since the start of the previous check. Every
// `fullCheckFrequency`-th check (each one with 0 or 1) asks with the zero time
// "00-00-00 00:00:00", as the first check does, so that the feed lists every
// map; the others send the time text of the feed read last.

#include <cstdint>
#include <string>

#include "updater/FeedLimits.h"

class Clock;

class CheckSchedule {
 public:
  // The feed time that asks for every map.
  static constexpr const char* ZeroFeedTime = "00-00-00 00:00:00";
  // Buffer sizes, each with its NUL.
  static constexpr int FeedTimeSize = FeedLimits::MaxFeedTimeBytes + 1;
  static constexpr int RequestUrlSize = 512;

  // `clock` is not owned and must outlive the schedule. `frequency` is in
  // seconds; `feedUrl` is copied.
  CheckSchedule(Clock& clock, unsigned frequency, unsigned fullCheckFrequency,
                const std::string& feedUrl);

  // Reads time from `clock` from now on (not owned).
  void setClock(Clock& clock);

  // Reads the clock. When a check is due, starts it and returns true: its
  // start is the clock reading, it is counted, and a full check sets the zero
  // time. Otherwise returns false and changes nothing.
  bool startCheck();

  // The clock reading at the start of the last check; 0 before the first.
  int64_t getCheckStart() const { return lastCheckTime_; }

  // Milliseconds from now until startCheck would start a check: 0 before the
  // first check and whenever one is due.
  int64_t getMillisecondsToNextCheck() const;

  // The feed URL with "&time=" and the feed time appended, exactly as they
  // stand. False, with `url` left empty, when that takes more than
  // RequestUrlSize - 1 characters.
  bool makeRequestUrl(std::string* url) const;

  // The time text the next request sends.
  const char* getFeedTime() const { return feedTime_; }

  // True when the next request asks with the zero time: its answer lists
  // every map.
  bool isFullFeedAsked() const;

  // Remembers `time` (its first FeedTimeSize - 1 characters) for the next
  // request: the time text of the feed a check read, or empty.
  void setFeedTime(const char* time);

 private:
  Clock* clock_;
  unsigned frequency_;
  // Milliseconds of the clock at the start of the last check; 64 bits, so
  // that every accepted frequency (up to 2147483647 s) comes round.
  int64_t lastCheckTime_ = 0;
  // The first call checks whatever the clock reads: a machine that has just
  // booted would otherwise wait an interval for it.
  bool checked_ = false;
  std::string feedUrl_;
  char feedTime_[FeedTimeSize];
  // Checks counted since the last full check.
  unsigned checkCount_ = 0;
  unsigned fullCheckFrequency_;
};
