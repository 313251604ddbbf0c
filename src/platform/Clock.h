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

  // Reads the counter's rate; false when there is no counter or it ticks
  // slower than 1000 per second, so that it cannot count milliseconds.
  bool hasUsableCounter();

  // Blocks the caller for about `milliseconds` (sleep, by another name that
  // reads alike at the call site).
  void sleepMilliseconds(unsigned milliseconds) { sleep(milliseconds); }

 private:
  // Read once: the rate of a counter never changes.
  int64_t ticksPerMillisecond_ = 0;
};

// Ends the process at once with exit code 1, printing nothing, when `clock`
// has no high-resolution counter (or one that ticks slower than 1000 per
// second); the program calls it first of all.
void initClock(Clock& clock = *Clock::getSystemClock());
