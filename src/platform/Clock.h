#pragma once

// A millisecond clock and sleep over a counter.
//
// A class that reads time or waits takes the Clock it uses (the system's,
// Clock::getSystemClock(), in the program), so a test hands in its own: a test
// clock can move time forward inside sleep(), so polling loops are tested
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

  // Milliseconds from an arbitrary origin; never decreases. Truncating
  // integer arithmetic only: counter value / (ticks per second / 1000). 0
  // when the counter has no usable rate (initClock ends the program first).
  int64_t getMilliseconds();

  // Blocks the caller for about `milliseconds` (sleep, by another name that
  // reads alike at the call site).
  void sleepMilliseconds(unsigned milliseconds) { sleep(milliseconds); }

 private:
  // Read at the first getMilliseconds: the rate of a counter never changes.
  int64_t ticksPerMillisecond_ = 0;
};

// Transitional: the process-wide clock below goes once every class takes its
// clock.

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
