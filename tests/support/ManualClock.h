#pragma once

// A clock for tests: milliseconds that only the test moves (sleep moves them
// too, without waiting). Install it with setClock(&clock); its destruction
// puts the system clock back, so a failed test leaves no dangling clock.

#include <cstdint>

#include "platform/Clock.h"

class ManualClock : public Clock {
 public:
  ~ManualClock() override { setClock(nullptr); }

  bool getCounterRate(int64_t* ticksPerSecond) override {
    *ticksPerSecond = 1000;
    return true;
  }
  int64_t getCounterValue() override { return now_; }
  void sleep(unsigned milliseconds) override { now_ += milliseconds; }

  void setMilliseconds(int64_t now) { now_ = now; }

 private:
  int64_t now_ = 0;
};
