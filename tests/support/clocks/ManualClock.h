#pragma once

// A clock for tests: milliseconds that only the test moves (sleep moves them
// too, without waiting). Hand it to what reads time (setClock(&clock)); it
// must outlive its users.

#include <cstdint>

#include "platform/Clock.h"

class ManualClock : public Clock {
 public:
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
