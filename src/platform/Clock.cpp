/*
 * Turns counter readings into whole milliseconds, fetching the counter's rate on first use and
 * keeping it.
 */
#include "platform/Clock.h"

#include <cstdlib>

// The system clock itself is in ClockPosix.cpp or ClockWindows.cpp.

void initClock(Clock& clock) {
  if (!clock.hasUsableCounter()) std::_Exit(1);
}

bool Clock::hasUsableCounter() {
  if (ticksPerMillisecond_ > 0) return true;
  int64_t ticksPerSecond = 0;
  // A rate of 999 divides to 0 and is refused, because getMilliseconds divides by the stored
  // value.
  if (!getCounterRate(&ticksPerSecond) || ticksPerSecond / 1000 < 1) return false;
  ticksPerMillisecond_ = ticksPerSecond / 1000;
  return true;
}

int64_t Clock::getMilliseconds() {
  if (!hasUsableCounter()) return 0;
  return getCounterValue() / ticksPerMillisecond_;
}
