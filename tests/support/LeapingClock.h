#pragma once

// A clock that runs with real time and that a test moves forward in leaps: a
// check interval passes at once, while a transfer inside a check still sees
// the real milliseconds pass (a server trickling bytes is slow in real time).
// sleep() leaps instead of waiting. Install it with setClock(&clock); its
// destruction puts the system clock back.

#include <chrono>
#include <cstdint>

#include "platform/Clock.h"

class LeapingClock : public Clock {
 public:
  ~LeapingClock() override { setClock(nullptr); }

  bool getCounterRate(int64_t* ticksPerSecond) override {
    *ticksPerSecond = 1000;
    return true;
  }
  int64_t getCounterValue() override {
    const auto real = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(real).count() + leaps_;
  }
  void sleep(unsigned milliseconds) override { leap(milliseconds); }

  void leap(int64_t milliseconds) { leaps_ += milliseconds; }

 private:
  int64_t leaps_ = 0;
};
