#include "platform/Clock.h"

#include <ctime>

#include "platform/ProcessSignals.h"

namespace {

// CLOCK_MONOTONIC counts nanoseconds and never goes back.
class PosixClock : public Clock {
 public:
  bool getCounterRate(int64_t* ticksPerSecond) override {
    timespec resolution{};
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) return false;
    *ticksPerSecond = 1000000000;
    return true;
  }

  int64_t getCounterValue() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  }

  // Ends early when a stop or a reload is asked (see ProcessSignals), so that
  // neither waits for the next check; other signals do not shorten it.
  void sleep(unsigned milliseconds) override {
    const int64_t end = getCounterValue() + static_cast<int64_t>(milliseconds) * 1000000;
    for (int64_t now = getCounterValue(); now < end; now = getCounterValue()) {
      if (ProcessSignals::isStopRequested()) return;
      const int64_t left = (end - now + 999999) / 1000000;
      ProcessSignals::waitForRequest(static_cast<unsigned>(left));
      if (ProcessSignals::isStopRequested()) return;
      if (ProcessSignals::isReloadRequested()) return;
    }
  }
};

}  // namespace

Clock* Clock::getSystemClock() {
  static PosixClock systemClock;
  return &systemClock;
}
