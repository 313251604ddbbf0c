#pragma once

// The process-wide millisecond clock and sleep, over a replaceable source.
//
// Production code reads time only through getClockMilliseconds() and waits only
// through sleepMilliseconds(); both go to the Clock installed with setClock(),
// which is the system's monotonic counter unless a test put its own in place.
// A test clock can move time forward inside sleep(), so polling loops are tested
// without ever sleeping for real.

#include <cstdint>

class Clock {
 public:
  virtual ~Clock() = default;

  // Ticks per second of the counter; false when the platform has no
  // high-resolution counter.
  virtual bool getCounterRate(int64_t* ticksPerSecond) = 0;

  // Current counter value; never smaller than an earlier reading.
  virtual int64_t getCounterValue() = 0;

  // Blocks the caller for about `milliseconds`.
  virtual void sleep(unsigned milliseconds) = 0;

  // The platform's own clock; lives as long as the process.
  static Clock* getSystemClock();
};

// Installs `clock` as the process clock (null restores the system clock) and
// re-reads its rate. Returns false when that clock has no usable counter.
// Not owned: `clock` must outlive its use.
bool setClock(Clock* clock);

// Sets up the millisecond clock from the installed clock's counter rate. When
// there is no high-resolution counter (or it ticks slower than 1000 per
// second), the process ends at once with exit code 1, printing nothing.
void initClock();

// Milliseconds from an arbitrary origin; never decreases. Truncating integer
// arithmetic only: counter value / (ticks per second / 1000).
int64_t getClockMilliseconds();

// Sleeps through the installed clock.
void sleepMilliseconds(unsigned milliseconds);
