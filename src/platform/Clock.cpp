#include "platform/Clock.h"

#include <cstdlib>

// The system clock itself is in ClockPosix.cpp or ClockWindows.cpp.

namespace {

Clock* g_clock = nullptr;
int64_t g_ticksPerMillisecond = 0;

Clock* currentClock() { return g_clock != nullptr ? g_clock : Clock::getSystemClock(); }

bool readRate() {
  int64_t ticksPerSecond = 0;
  if (!currentClock()->getCounterRate(&ticksPerSecond)) return false;
  if (ticksPerSecond / 1000 < 1) return false;
  g_ticksPerMillisecond = ticksPerSecond / 1000;
  return true;
}

}  // namespace

bool setClock(Clock* clock) {
  g_clock = clock;
  return readRate();
}

void initClock() {
  if (!readRate()) std::_Exit(1);
}

int64_t getClockMilliseconds() {
  if (g_ticksPerMillisecond <= 0) readRate();
  if (g_ticksPerMillisecond <= 0) return 0;
  return currentClock()->getCounterValue() / g_ticksPerMillisecond;
}

void sleepMilliseconds(unsigned milliseconds) { currentClock()->sleep(milliseconds); }

int64_t Clock::getMilliseconds() {
  if (ticksPerMillisecond_ <= 0) {
    int64_t ticksPerSecond = 0;
    if (!getCounterRate(&ticksPerSecond) || ticksPerSecond / 1000 < 1) return 0;
    ticksPerMillisecond_ = ticksPerSecond / 1000;
  }
  return getCounterValue() / ticksPerMillisecond_;
}
