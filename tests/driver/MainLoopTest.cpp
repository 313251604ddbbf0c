#include "driver/MainLoop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/Settings.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "support/TempDir.h"

namespace {

// Milliseconds that move only when the loop sleeps.
class SteppingClock : public Clock {
 public:
  bool getCounterRate(int64_t* ticksPerSecond) override {
    *ticksPerSecond = 1000;
    return true;
  }
  int64_t getCounterValue() override { return now_; }
  void sleep(unsigned milliseconds) override {
    now_ += milliseconds;
    sleeps_.push_back(milliseconds);
  }
  int64_t now_ = 500000;
  std::vector<unsigned> sleeps_;
};

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(setClock(&clock_));
    capture_ = std::tmpfile();
    setConsoleOutput(capture_);
    // Nothing listens on port 1 of the loopback: each check fails at once and
    // says so, which marks when checks ran.
    std::strcpy(settings_.feedUrl, "http://127.0.0.1:1/feed");
    std::strcpy(settings_.savePath, dir_.path().c_str());
  }
  void TearDown() override {
    setConsoleOutput(nullptr);
    std::fclose(capture_);
    setClock(nullptr);
  }
  std::string output() {
    std::string text;
    std::rewind(capture_);
    for (int c; (c = std::fgetc(capture_)) != EOF;) text += static_cast<char>(c);
    return text;
  }
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  SteppingClock clock_;
  std::FILE* capture_ = nullptr;
  TempDir dir_;
  Settings settings_;
};

const char* const FailedCheck =
    "Checking RSS feed... Failed\nError downloading RSS feed: Failed to establish connection with "
    "server\n";

TEST_F(MainLoopTest, FrequencyZeroChecksOnceThenEndsTheLine) {
  settings_.frequency = 0;
  EXPECT_EQ(MainLoop::run(settings_, [] {
              ADD_FAILURE() << "a single check must not poll";
              return false;
            }),
            0);
  EXPECT_EQ(output(), std::string(FailedCheck) + "\n");
  EXPECT_TRUE(clock_.sleeps_.empty());
}

TEST_F(MainLoopTest, PollsEverySecondAndChecksWhenMoreThanTheIntervalPassed) {
  settings_.frequency = 60;
  std::vector<int64_t> checkTimes;
  size_t seen = 0;
  int polls = 0;
  // Notes the clock whenever a new check's output appeared since the last poll.
  auto keepPolling = [&] {
    std::string text = output();
    size_t checks = count(text, "Checking RSS feed... ");
    if (checks > seen) {
      checkTimes.push_back(clock_.now_ - 1000);
      seen = checks;
    }
    return ++polls < 200;
  };
  EXPECT_EQ(MainLoop::run(settings_, keepPolling), 0);
  // The first check runs at once; each later one when strictly more than 60 s
  // have passed since the previous one started, a second's sleep at a time.
  EXPECT_EQ(checkTimes, (std::vector<int64_t>{500000, 561000, 622000, 683000}));
  EXPECT_EQ(count(output(), FailedCheck), 4u);
  EXPECT_EQ(clock_.sleeps_, std::vector<unsigned>(200, 1000));
}

}  // namespace
