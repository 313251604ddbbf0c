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
  void sleep(unsigned milliseconds) override { value_ += milliseconds * (rate_ / 1000); }
  int64_t value_ = 0;

 private:
  int64_t rate_;
};

class ClockTest : public ::testing::Test {
 protected:
  void TearDown() override { setClock(nullptr); }
};

TEST_F(ClockTest, SystemClockNeverGoesBack) {
  ASSERT_TRUE(setClock(nullptr));
  int64_t previous = getClockMilliseconds();
  for (int i = 0; i < 100000; ++i) {
    int64_t now = getClockMilliseconds();
    ASSERT_GE(now, previous);
    previous = now;
  }
}

TEST_F(ClockTest, DividesByWholeTicksPerMillisecond) {
  // 2500 ticks a second is 2 whole ticks a millisecond: 4999 ticks read as 2499 ms.
  ScriptedClock clock(2500);
  ASSERT_TRUE(setClock(&clock));
  clock.value_ = 4999;
  EXPECT_EQ(getClockMilliseconds(), 2499);
}

TEST_F(ClockTest, SleepGoesThroughInstalledClock) {
  ScriptedClock clock(1000000);
  ASSERT_TRUE(setClock(&clock));
  int64_t before = getClockMilliseconds();
  sleepMilliseconds(1000);
  EXPECT_EQ(getClockMilliseconds() - before, 1000);
}

TEST_F(ClockTest, CounterSlowerThanMillisecondsIsRefused) {
  ScriptedClock tooSlow(999);
  EXPECT_FALSE(setClock(&tooSlow));
  ScriptedClock none(0);
  EXPECT_FALSE(setClock(&none));
}

TEST_F(ClockTest, InitClockExitsWithOneWithoutCounter) {
  EXPECT_EXIT(
      {
        ScriptedClock none(0);
        setClock(&none);
        initClock();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
