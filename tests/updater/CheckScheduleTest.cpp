/*
 * The tests move a hand-set clock and ask a CheckSchedule whether a feed check is due, which feed
 * time it sends and what the request URL looks like. startCheck decides by the clock; when a check
 * is due it records the start, counts the check and, on a full check, puts the zero time in place
 * of the feed time. setFeedTime stores the time of the feed read last, and makeRequestUrl appends
 * whichever time is held at that moment. A caller therefore starts the check, makes the request
 * and then sets the new time.
 */
#include "updater/CheckSchedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/clocks/ManualClock.h"

namespace {

// The URL already has a query, so the appended "&time=" continues it.
const char FeedUrl[] = "http://maps.example/feed.php?key=k1";

TEST(CheckScheduleTest, StartsACheckOnlyWhenMoreThanTheIntervalHasPassed) {
  struct Case {
    unsigned frequency;
    int64_t now;
    bool due;
  };
  // In order on one schedule per frequency, whose first call is always due.
  const Case cases[] = {
      {60, 5000, true},
      {60, 65000, false},
      {60, 65001, true},
      {60, 4294967290, true},
      {60, 4295027290, false},
      {60, 4295027291, true},
      {0, 0, true},
      {0, 0, false},
      {0, 1, true},
      {2147483647, 7, true},
      {2147483647, 2147483647007, false},
      {2147483647, 2147483647008, true},
  };
  ManualClock clock;
  std::unique_ptr<CheckSchedule> schedule;
  unsigned frequency = 1;
  for (const Case& testCase : cases) {
    // Rows with the same frequency must stay together, since each change of frequency starts a new
    // schedule without a previous check.
    if (schedule == nullptr || testCase.frequency != frequency) {
      frequency = testCase.frequency;
      schedule = std::make_unique<CheckSchedule>(clock, frequency, 10, FeedUrl);
    }
    const std::string input =
        std::to_string(testCase.frequency) + "s at " + std::to_string(testCase.now) + " ms";
    clock.setMilliseconds(testCase.now);
    // A call that is not due must leave the recorded start alone, or repeated calls would push the
    // next check further away.
    const int64_t before = schedule->getCheckStart();
    EXPECT_EQ(schedule->startCheck(), testCase.due) << input;
    EXPECT_EQ(schedule->getCheckStart(), testCase.due ? testCase.now : before) << input;
  }
}

TEST(CheckScheduleTest, TellsTheTimeToTheNextCheck) {
  ManualClock clock;
  clock.setMilliseconds(500);
  CheckSchedule schedule(clock, 60, 10, FeedUrl);
  EXPECT_EQ(schedule.getMillisecondsToNextCheck(), 0);
  ASSERT_TRUE(schedule.startCheck());
  // The extra millisecond comes from the strict comparison: after a start at 500, the first due
  // moment is 60501. Once that has passed the answer stays 0 and does not go negative.
  EXPECT_EQ(schedule.getMillisecondsToNextCheck(), 60001);
  clock.setMilliseconds(60500);
  EXPECT_EQ(schedule.getMillisecondsToNextCheck(), 1);
  clock.setMilliseconds(60501);
  EXPECT_EQ(schedule.getMillisecondsToNextCheck(), 0);
  clock.setMilliseconds(90000);
  EXPECT_EQ(schedule.getMillisecondsToNextCheck(), 0);
}

// Every fullCheckFrequency-th check asks with the zero time, the first one
// too; the others send the time of the feed read last.
TEST(CheckScheduleTest, AsksWithTheZeroTimeOnEveryFullCheck) {
  const char* const Zero = CheckSchedule::ZeroFeedTime;
  const char* const Read = "12-05-01 10:00:00";
  struct Case {
    unsigned fullCheckFrequency;
    std::vector<const char*> times;  // sent by checks 1, 2, ...
  };
  // With 3, checks 1, 3 and 6 are full: the first one and then the multiples of 3, so the first
  // gap is shorter. A frequency of 0 acts like 1 and makes each check full.
  const Case cases[] = {
      {3, {Zero, Read, Zero, Read, Read, Zero, Read}},
      {1, {Zero, Zero, Zero}},
      {0, {Zero, Zero, Zero}},
      {10, {Zero, Read, Read, Read, Read, Read, Read, Read, Read, Zero, Read}},
  };
  for (const Case& testCase : cases) {
    ManualClock clock;
    CheckSchedule schedule(clock, 0, testCase.fullCheckFrequency, FeedUrl);
    for (size_t check = 0; check < testCase.times.size(); ++check) {
      // With an interval of 0 a check still needs a later time than the one before, so the clock
      // moves by 1 ms per check.
      clock.setMilliseconds(static_cast<int64_t>(check) + 1);
      ASSERT_TRUE(schedule.startCheck());
      EXPECT_STREQ(schedule.getFeedTime(), testCase.times[check])
          << testCase.fullCheckFrequency << ", check " << check + 1;
      // This compares pointers, which works because the table holds the very pointer Zero.
      EXPECT_EQ(schedule.isFullFeedAsked(), testCase.times[check] == Zero)
          << testCase.fullCheckFrequency << ", check " << check + 1;
      schedule.setFeedTime(Read);
    }
  }
}

// A check that is not due changes nothing: it is not counted.
TEST(CheckScheduleTest, ACallThatIsNotDueIsNotCounted) {
  ManualClock clock;
  CheckSchedule schedule(clock, 60, 2, FeedUrl);
  ASSERT_TRUE(schedule.startCheck());
  schedule.setFeedTime("t");
  // Were these five calls counted, the next due check would be number 7 and not full. It is number
  // 2, so it asks with the zero time.
  for (int call = 0; call < 5; ++call) EXPECT_FALSE(schedule.startCheck());
  EXPECT_STREQ(schedule.getFeedTime(), "t");
  clock.setMilliseconds(60001);
  ASSERT_TRUE(schedule.startCheck());
  EXPECT_STREQ(schedule.getFeedTime(), CheckSchedule::ZeroFeedTime);
}

TEST(CheckScheduleTest, TheRequestAppendsTheTimeAsItStands) {
  ManualClock clock;
  CheckSchedule schedule(clock, 60, 10, FeedUrl);
  std::string url = "old";
  ASSERT_TRUE(schedule.makeRequestUrl(&url));
  // No check has been started yet: a new schedule already holds the zero time. The old content of
  // url is replaced.
  EXPECT_EQ(url, std::string(FeedUrl) + "&time=00-00-00 00:00:00");
  // An empty time (a feed without one) and a time with any text.
  for (const char* time : {"", "2026-12-19 05:46:31", "a&b=c%20d"}) {
    schedule.setFeedTime(time);
    ASSERT_TRUE(schedule.makeRequestUrl(&url)) << time;
    EXPECT_EQ(url, std::string(FeedUrl) + "&time=" + time) << time;
  }
  // No question mark is added to a URL without one.
  CheckSchedule bare(clock, 60, 10, "http://maps.example/feed.xml");
  bare.setFeedTime("t");
  ASSERT_TRUE(bare.makeRequestUrl(&url));
  EXPECT_EQ(url, "http://maps.example/feed.xml&time=t");
}

// The request holds at most 511 characters; a longer one is refused, not cut.
TEST(CheckScheduleTest, ARequestLongerThanItsBufferIsRefused) {
  ManualClock clock;
  const size_t fitting = CheckSchedule::RequestUrlSize - 1 - 6 - 17;  // "&time=" and the zero time
  for (size_t length : {fitting - 1, fitting, fitting + 1, size_t{600}}) {
    const std::string feedUrl = "http://h/" + std::string(length - 9, 'u');
    CheckSchedule schedule(clock, 60, 10, feedUrl);
    std::string url = "old";
    const bool fits = length <= fitting;
    EXPECT_EQ(schedule.makeRequestUrl(&url), fits) << length;
    // On refusal url is emptied, so the old text cannot be taken for a request.
    EXPECT_EQ(url, fits ? feedUrl + "&time=" + CheckSchedule::ZeroFeedTime : "") << length;
  }
}

TEST(CheckScheduleTest, KeepsAtMost49CharactersOfTheFeedTime) {
  ManualClock clock;
  CheckSchedule schedule(clock, 60, 10, FeedUrl);
  const std::string longTime(60, 't');
  schedule.setFeedTime(longTime.c_str());
  // Unlike a request that is too long, a feed time that is too long is cut: 60 characters become
  // 49, and 49 stay whole.
  EXPECT_EQ(schedule.getFeedTime(), longTime.substr(0, CheckSchedule::FeedTimeSize - 1));
  schedule.setFeedTime(std::string(49, 'u').c_str());
  EXPECT_EQ(schedule.getFeedTime(), std::string(49, 'u'));
  EXPECT_FALSE(schedule.isFullFeedAsked());
}

TEST(CheckScheduleTest, ReadsTheClockItIsGiven) {
  ManualClock first;
  ManualClock second;
  first.setMilliseconds(1000);
  second.setMilliseconds(500000);
  CheckSchedule schedule(first, 60, 10, FeedUrl);
  ASSERT_TRUE(schedule.startCheck());
  EXPECT_EQ(schedule.getCheckStart(), 1000);
  // The recorded start stays when the clock changes. 500000 is compared with 1000 from the first
  // clock, so the next check is due at once; the clocks have to count on the same scale.
  schedule.setClock(second);
  EXPECT_EQ(schedule.getMillisecondsToNextCheck(), 0);
  ASSERT_TRUE(schedule.startCheck());
  EXPECT_EQ(schedule.getCheckStart(), 500000);
}

}  // namespace
