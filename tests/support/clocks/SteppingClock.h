#pragma once

// A clock for tests that moves on by a fixed step at every reading, so a
// transfer over loopback, done in milliseconds, looks as long as its number
// of clock readings makes it. Hand it to what reads time; it must outlive its
// users.

#include <cstdint>

#include "platform/Clock.h"

class SteppingClock : public Clock {
 public:
  explicit SteppingClock(int64_t stepMilliseconds) : step_(stepMilliseconds) {}

  bool getCounterRate(int64_t* ticksPerSecond) override {
    *ticksPerSecond = 1000;
    return true;
  }
  int64_t getCounterValue() override { return now_ += step_; }
  void sleep(unsigned milliseconds) override { now_ += milliseconds; }

 private:
  int64_t step_;
  int64_t now_ = 0;
};
