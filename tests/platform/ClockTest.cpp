/*
 * Checks how Clock turns a raw tick counter into milliseconds, and that initClock ends the process
 * when there is no usable counter. A scripted clock supplies rate and ticks, so those results are
 * exact; the system's clock is only checked for having a counter and never running backwards.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace {

class ScriptedClock : public Clock {
 public:
  explicit ScriptedClock(int64_t rate) : rate_(rate) {}
  bool getCounterRate(int64_t* ticksPerSecond) override {
    if (rate_ <= 0) return false;
    *ticksPerSecond = rate_;
    return true;
  }
  int64_t getCounterValue() override { return value_; }
  // No real time passes: 1000 ms at 1000000 ticks a second add 1000 * 1000 ticks.
  void sleep(unsigned milliseconds) override { value_ += milliseconds * (rate_ / 1000); }
  int64_t value_ = 0;

 private:
  int64_t rate_;
};

TEST(ClockTest, SystemClockNeverGoesBack) {
  Clock* clock = Clock::getSystemClock();
  ASSERT_TRUE(clock->hasUsableCounter());
  int64_t previous = clock->getMilliseconds();
  for (int i = 0; i < 100000; ++i) {
    int64_t now = clock->getMilliseconds();
    ASSERT_GE(now, previous);
    previous = now;
  }
}

TEST(ClockTest, DividesByWholeTicksPerMillisecond) {
  // 2500 ticks a second is 2 whole ticks a millisecond: 4999 ticks read as 2499 ms.
  ScriptedClock clock(2500);
  ASSERT_TRUE(clock.hasUsableCounter());
  clock.value_ = 4999;
  EXPECT_EQ(clock.getMilliseconds(), 2499);
}

TEST(ClockTest, SleepGoesThroughTheClock) {
  ScriptedClock clock(1000000);
  int64_t before = clock.getMilliseconds();
  clock.sleepMilliseconds(1000);
  EXPECT_EQ(clock.getMilliseconds() - before, 1000);
}

TEST(ClockTest, CounterSlowerThanMillisecondsIsRefused) {
  // 999 / 1000 gives 0 whole ticks a millisecond, which cannot serve as a divisor, so the reading
  // stays 0.
  ScriptedClock tooSlow(999);
  EXPECT_FALSE(tooSlow.hasUsableCounter());
  EXPECT_EQ(tooSlow.getMilliseconds(), 0);
  ScriptedClock none(0);
  EXPECT_FALSE(none.hasUsableCounter());
  EXPECT_EQ(none.getMilliseconds(), 0);
}

// Runs in a child process; returning from initClock would end it with 0.
TEST(ClockTest, InitClockExitsWithOneWithoutCounter) {
  EXPECT_EXIT(
      {
        ScriptedClock none(0);
        initClock(none);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(ClockTest, InitClockGoesOnWithACounter) {
  EXPECT_EXIT(
      {
        ScriptedClock clock(1000);
        initClock(clock);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
