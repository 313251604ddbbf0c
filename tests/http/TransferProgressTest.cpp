#include "http/TransferProgress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Window 60 s and 1,024 bytes unless a case says otherwise; the transfer
// starts at 0 ms.
struct Event {
  int64_t time;
  uint64_t bytes;  // 0: only ask
  bool tooSlow;    // the answer of isTooSlow at `time`
};

struct ProgressCase {
  std::string name;
  std::vector<Event> events;
  int64_t window = 60000;
  uint64_t minimum = 1024;
};

TEST(TransferProgressTest, TellsWhenTheLastWindowHeldTooFewBytes) {
  const ProgressCase cases[] = {
      {"nothing yet, before a full window", {{59999, 0, false}}},
      {"nothing in the first window", {{60000, 0, true}}},
      {"1,024 bytes at once keep it going for one window",
       {{10, 1024, false}, {60009, 0, false}, {60010, 0, true}}},
      {"1,023 bytes are too few", {{10, 1023, false}, {60000, 0, true}}},
      {"the window slides",
       {{10000, 600, false}, {50000, 600, false}, {60000, 0, false}, {70000, 0, true}}},
      {"a steady 20 bytes a second is enough",
       {{1000, 20, false},
        {30000, 600, false},
        {60000, 600, false},
        {90000, 600, false},
        {120000, 600, false}}},
      {"a fast start does not cover a slow end",
       {{100, 1000000, false}, {60000, 1, false}, {60100, 0, true}}},
      {"many small arrivals are summed",
       {{1, 512, false},
        {2, 256, false},
        {3, 255, false},
        {4, 1, false},
        {60000, 0, false},
        {60001, 0, true}}},
      {"a shortened window", {{50, 2000, false}, {200, 0, false}, {250, 0, true}}, 200},
  };
  for (const ProgressCase& testCase : cases) {
    TransferLimits limits;
    limits.progressWindowMilliseconds = testCase.window;
    limits.progressMinimumBytes = testCase.minimum;
    TransferProgress progress(0, limits);
    for (const Event& event : testCase.events) {
      progress.record(event.time, event.bytes);
      EXPECT_EQ(progress.isTooSlow(event.time), event.tooSlow)
          << testCase.name << " at " << event.time;
    }
  }
}

TEST(TransferProgressTest, LimitsAreTakenAtTheStart) {
  TransferLimits limits;
  limits.progressWindowMilliseconds = 100;
  limits.progressMinimumBytes = 10;
  TransferProgress shortened(0, limits);
  limits = TransferLimits();
  TransferProgress normal(0, limits);
  EXPECT_TRUE(shortened.isTooSlow(100));
  EXPECT_FALSE(normal.isTooSlow(100));
  EXPECT_EQ(limits.progressWindowMilliseconds, 60000);
  EXPECT_EQ(limits.progressMinimumBytes, 61440u);
}

// Arrivals every `step` ms of `bytes` each from `step` on; the answer at
// `until`, under the default limits.
bool tooSlowAfterSteadyArrivals(int64_t step, uint64_t bytes, int64_t until) {
  TransferProgress progress(0);
  for (int64_t time = step; time <= until; time += step) progress.record(time, bytes);
  return progress.isTooSlow(until);
}

TEST(TransferProgressTest, TheDefaultFloorIsOneKibibyteASecond) {
  struct RateCase {
    std::string name;
    int64_t step;
    uint64_t bytes;
    bool tooSlow;
  };
  const RateCase cases[] = {
      {"18 bytes a second", 1000, 18, true},        {"1,000 bytes a second", 1000, 1000, true},
      {"1,023 bytes a second", 1000, 1023, true},   {"1,025 bytes a second", 1000, 1025, false},
      {"1 byte a millisecond", 1, 1, true},         {"2 bytes a millisecond", 1, 2, false},
      {"100 KiB every 10 s", 10000, 102400, false},
  };
  for (const RateCase& testCase : cases) {
    EXPECT_EQ(tooSlowAfterSteadyArrivals(testCase.step, testCase.bytes, 180000), testCase.tooSlow)
        << testCase.name;
  }
}

}  // namespace
