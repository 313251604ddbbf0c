#include "platform/Clock.h"

#include <cerrno>
#include <ctime>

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

  void sleep(unsigned milliseconds) override {
    timespec request{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
    // Resume after signals until the whole time has passed.
    while (nanosleep(&request, &request) != 0 && errno == EINTR) {
    }
  }
};

}  // namespace

Clock* Clock::getSystemClock() {
  static PosixClock systemClock;
  return &systemClock;
}
