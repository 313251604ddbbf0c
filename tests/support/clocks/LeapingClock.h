#pragma once

// A clock that a test moves forward in leaps: a check interval passes at
// once. By default it also runs with real time, so a transfer inside a check
// sees the real milliseconds pass; made without real time it moves by leaps
// alone, which another thread may make (a server script's pauses), so a
// transfer looks exactly as slow as its script and never slower, however busy
// the machine. sleep() leaps instead of waiting. Hand it to what reads time;
// it must outlive its users.

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/Clock.h"

class LeapingClock : public Clock {
 public:
  explicit LeapingClock(bool withRealTime = true) : withRealTime_(withRealTime) {}

  bool getCounterRate(int64_t* ticksPerSecond) override {
    *ticksPerSecond = 1000;
    return true;
  }
  int64_t getCounterValue() override {
    if (!withRealTime_) return leaps_;
    const auto real = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(real).count() + leaps_;
  }
  void sleep(unsigned milliseconds) override { leap(milliseconds); }

  void leap(int64_t milliseconds) { leaps_ += milliseconds; }

 private:
  const bool withRealTime_;
  std::atomic<int64_t> leaps_{0};
};
