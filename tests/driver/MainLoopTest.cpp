#include "driver/MainLoop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "driver/Settings.h"
#include "platform/Console.h"
#include "support/clocks/ManualClock.h"
#include "support/console/ConsoleCapture.h"
#include "support/files/TempDir.h"
#include "support/files/WorkingDirectory.h"

namespace {

// Time moves only when the loop sleeps; each sleep is recorded.
class RecordingClock : public ManualClock {
 public:
  void sleep(unsigned milliseconds) override {
    sleeps_.push_back(milliseconds);
    ManualClock::sleep(milliseconds);
  }
  int64_t now() { return getCounterValue(); }
  std::vector<unsigned> sleeps_;
};

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.setMilliseconds(500000);
    // Nothing listens on port 1 of the loopback: each check fails at once and
    // says so, which marks when checks ran.
    std::strcpy(settings_.feedUrl, "http://127.0.0.1:1/feed");
    std::strcpy(settings_.savePath, dir_.path().c_str());
  }

  // The loop's console, telling it whether a key can be read.
  void useKeyInput(KeyInput keys) { console_.emplace(ConsoleJournal::NotJournal, keys); }

  // Runs the loop until `polls` sleeps have passed; returns the clock reading
  // of each check, taken from the console output since the previous poll.
  std::vector<int64_t> checkTimesOver(int polls) {
    std::vector<int64_t> checkTimes;
    int polled = 0;
    int64_t before = clock_.now();
    auto keepPolling = [&] {
      std::string printed = console_->take();
      output_ += printed;
      if (!printed.empty()) checkTimes.push_back(before);
      before = clock_.now();
      return ++polled < polls;
    };
    // The first check happens before the first sleep.
    EXPECT_EQ(MainLoop::run(console_->console(), settings_, keepPolling, {}, &clock_), 0);
    return checkTimes;
  }

  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  RecordingClock clock_;
  TempDir dir_;
  WorkingDirectory workingDirectory_{dir_.path()};
  std::optional<ConsoleCapture> console_{std::in_place};
  Settings settings_;
  std::string output_;
};

const char* const FailedCheck =
    "Checking RSS feed... Failed\nError downloading RSS feed: Failed to establish connection with "
    "server\n";

TEST_F(MainLoopTest, FrequencyZeroChecksOnceThenEndsTheLine) {
  settings_.frequency = 0;
  EXPECT_EQ(MainLoop::run(
                console_->console(), settings_,
                [] {
                  ADD_FAILURE() << "a single check must not poll";
                  return false;
                },
                {}, &clock_),
            0);
  EXPECT_EQ(console_->take(), std::string(FailedCheck) + "\n");
  EXPECT_TRUE(clock_.sleeps_.empty());
}

TEST_F(MainLoopTest, StrictExitTellsAFailedSingleCheck) {
  settings_.frequency = 0;
  settings_.strictExit = true;
  EXPECT_EQ(MainLoop::run(console_->console(), settings_, nullptr, {}, &clock_), 1);
  EXPECT_EQ(console_->take(), std::string(FailedCheck) + "\n");
}

TEST_F(MainLoopTest, PollsEverySecondAndChecksWhenMoreThanTheIntervalPassed) {
  useKeyInput(KeyInput::Terminal);
  settings_.frequency = 60;
  std::vector<int64_t> checkTimes;
  std::string output;
  int polls = 0;
  // Asked after every sleep: a check printed since the previous poll ran at
  // the clock reading before this sleep.
  auto keepPolling = [&] {
    std::string printed = console_->take();
    if (!printed.empty()) checkTimes.push_back(clock_.now() - 1000);
    output += printed;
    return ++polls < 200;
  };
  EXPECT_EQ(MainLoop::run(console_->console(), settings_, keepPolling, {}, &clock_), 0);
  // The first check runs at once; each later one when strictly more than 60 s
  // have passed since the previous one started, a second's sleep at a time.
  EXPECT_EQ(checkTimes, (std::vector<int64_t>{500000, 561000, 622000, 683000}));
  EXPECT_EQ(count(output, FailedCheck), 4u);
  EXPECT_EQ(output.size(), 4 * std::strlen(FailedCheck));
  EXPECT_EQ(clock_.sleeps_, std::vector<unsigned>(200, 1000));
}

// Without a terminal no key can be read: the loop sleeps until the next check
// is due, so it wakes once per interval, and checks at the same moments as
// with a terminal.
TEST_F(MainLoopTest, WithoutATerminalSleepsUntilTheNextCheck) {
  useKeyInput(KeyInput::NoTerminal);
  struct Case {
    unsigned frequency;
    int64_t start;  // clock at the first check: long after boot, or just after
  };
  const Case cases[] = {{60, 500000}, {60, 5000}, {3600, 5000}};
  for (const Case& testCase : cases) {
    const std::string label =
        std::to_string(testCase.frequency) + " s from " + std::to_string(testCase.start);
    settings_.frequency = testCase.frequency;
    clock_.setMilliseconds(testCase.start);
    clock_.sleeps_.clear();
    output_.clear();
    const int64_t step = static_cast<int64_t>(testCase.frequency) * 1000 + 1;
    // The check after the last sleep runs once the loop has been told to stop.
    EXPECT_EQ(checkTimesOver(4),
              (std::vector<int64_t>{testCase.start, testCase.start + step,
                                    testCase.start + 2 * step, testCase.start + 3 * step}))
        << label;
    EXPECT_EQ(clock_.sleeps_, std::vector<unsigned>(4, static_cast<unsigned>(step))) << label;
    EXPECT_EQ(count(output_, FailedCheck), 4u) << label;
  }
}

TEST_F(MainLoopTest, WithoutATerminalTheLongestIntervalIsSleptInParts) {
  useKeyInput(KeyInput::NoTerminal);
  settings_.frequency = 2147483647;
  const int64_t interval = 2147483647LL * 1000;
  const size_t parts = static_cast<size_t>(interval / 0x7FFFFFFF) + 1;
  const std::vector<int64_t> checkTimes = checkTimesOver(static_cast<int>(parts) + 1);
  ASSERT_EQ(checkTimes.size(), 2u);
  EXPECT_EQ(checkTimes[1] - checkTimes[0], interval + 1);
  int64_t slept = 0;
  for (size_t index = 0; index < parts; ++index) slept += clock_.sleeps_[index];
  EXPECT_EQ(slept, interval + 1);
  EXPECT_EQ(clock_.sleeps_.size(), parts + 1);
}

}  // namespace
