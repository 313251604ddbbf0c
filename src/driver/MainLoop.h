#pragma once

// The polling loop: one feed check, then, unless the frequency is 0, a check
// call every second for as long as the process runs. Each call decides from
// the clock whether an interval has passed.

#include <functional>

class Settings;

class MainLoop {
 public:
  // Runs the loop and returns the exit code: 0, or ExitStatus::Failure when
  // the single check of frequency 0 failed and settings.strictExit asks to
  // hear of it. With a nonzero frequency it returns only when `keepPolling`
  // (asked after every sleep) says false; the program passes none, so it
  // polls until it is stopped from outside.
  static int run(const Settings& settings, const std::function<bool()>& keepPolling = nullptr);
};
