#include "driver/MainLoop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/Settings.h"
#include "support/ConsoleCapture.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "support/WorkingDirectory.h"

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
    ASSERT_TRUE(setClock(&clock_));
    // Nothing listens on port 1 of the loopback: each check fails at once and
    // says so, which marks when checks ran.
    std::strcpy(settings_.feedUrl, "http://127.0.0.1:1/feed");
    std::strcpy(settings_.savePath, dir_.path().c_str());
  }

  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  RecordingClock clock_;
  TempDir dir_;
  WorkingDirectory workingDirectory_{dir_.path()};
  ConsoleCapture console_;
  Settings settings_;
};

const char* const FailedCheck =
    "Checking RSS feed... Failed\nError downloading RSS feed: Failed to establish connection with "
    "server\n";

TEST_F(MainLoopTest, FrequencyZeroChecksOnceThenEndsTheLine) {
  settings_.frequency = 0;
  EXPECT_EQ(MainLoop::run(settings_,
                          [] {
                            ADD_FAILURE() << "a single check must not poll";
                            return false;
                          }),
            0);
  EXPECT_EQ(console_.take(), std::string(FailedCheck) + "\n");
  EXPECT_TRUE(clock_.sleeps_.empty());
}

TEST_F(MainLoopTest, StrictExitTellsAFailedSingleCheck) {
  settings_.frequency = 0;
  settings_.strictExit = true;
  EXPECT_EQ(MainLoop::run(settings_), 1);
  EXPECT_EQ(console_.take(), std::string(FailedCheck) + "\n");
}

TEST_F(MainLoopTest, PollsEverySecondAndChecksWhenMoreThanTheIntervalPassed) {
  settings_.frequency = 60;
  std::vector<int64_t> checkTimes;
  std::string output;
  int polls = 0;
  // Asked after every sleep: a check printed since the previous poll ran at
  // the clock reading before this sleep.
  auto keepPolling = [&] {
    std::string printed = console_.take();
    if (!printed.empty()) checkTimes.push_back(clock_.now() - 1000);
    output += printed;
    return ++polls < 200;
  };
  EXPECT_EQ(MainLoop::run(settings_, keepPolling), 0);
  // The first check runs at once; each later one when strictly more than 60 s
  // have passed since the previous one started, a second's sleep at a time.
  EXPECT_EQ(checkTimes, (std::vector<int64_t>{500000, 561000, 622000, 683000}));
  EXPECT_EQ(count(output, FailedCheck), 4u);
  EXPECT_EQ(output.size(), 4 * std::strlen(FailedCheck));
  EXPECT_EQ(clock_.sleeps_, std::vector<unsigned>(200, 1000));
}

}  // namespace
