#include "platform/Clock.h"

#include <windows.h>

#include "platform/ProcessSignals.h"

namespace {

// The performance counter: its rate is fixed at boot and it never goes back.
class WindowsClock : public Clock {
 public:
  bool getCounterRate(int64_t* ticksPerSecond) override {
    LARGE_INTEGER rate;
    if (!QueryPerformanceFrequency(&rate) || rate.QuadPart <= 0) return false;
    *ticksPerSecond = rate.QuadPart;
    return true;
  }

  int64_t getCounterValue() override {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
  }

  // Ends early when a stop or a reload is asked (see ProcessSignals).
  void sleep(unsigned milliseconds) override { ProcessSignals::waitForRequest(milliseconds); }
};

}  // namespace

Clock* Clock::getSystemClock() {
  static WindowsClock systemClock;
  return &systemClock;
}
