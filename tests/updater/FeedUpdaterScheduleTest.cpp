// When a check runs and the feed time each request sends.

#include "updater/FeedUpdaterTestFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/Console.h"

namespace {

// Each row holds an absolute clock reading, not a delay, so a row's answer depends on when the row
// before it checked. At 60 s the check at 5000 makes 65000 too early, as 65000 - 5000 is exactly
// the interval, and 65001 the first reading that checks. A silent row is expected to print nothing
// and send nothing.
TEST_F(FeedUpdaterTest, ChecksOnlyWhenMoreThanTheIntervalHasPassed) {
  struct Case {
    unsigned frequency;
    int64_t now;
    bool checks;
  };
  // Run in order on one updater per frequency, whose first call always
  // checks; the low 32 bits of the clock wrap between the last two readings
  // of frequency 60.
  const Case cases[] = {
      {60, 5000, true},
      {60, 65000, false},
      {60, 65001, true},
      {60, 125001, false},
      {60, 125002, true},
      {60, 4294967290, true},
      {60, 4295027290, false},
      {60, 4295027291, true},
      {0, 0, true},
      {0, 0, false},
      {0, 1, true},
      {0, 1, false},
      {0, 2, true},
      {4294968, 1000000, true},
      {4294968, 4294967295, false},
      {4294968, 4295968000, false},
      {4294968, 4295968001, true},
  };
  publishFeed(FeedTime, {});
  std::unique_ptr<FeedUpdater> updater;
  unsigned frequency = 1;
  for (const Case& testCase : cases) {
    // One updater serves the consecutive rows of a frequency, since it has to remember its
    // previous check; a change of frequency starts a new one. Reordering rows therefore changes
    // their answers.
    if (updater == nullptr || testCase.frequency != frequency) {
      frequency = testCase.frequency;
      updater = makeUpdater(frequency, 10, 0);
    }
    const std::string input =
        std::to_string(testCase.frequency) + "s at " + std::to_string(testCase.now) + " ms";
    EXPECT_EQ(checkAt(updater.get(), testCase.now),
              testCase.checks ? "Checking RSS feed... All maps up to date!\n" : "")
        << input;
    EXPECT_EQ(server_.takeRequests().size(), testCase.checks ? 1u : 0u) << input;
  }
}

// A check is full when its number is a multiple of the full check frequency, and the first one
// sends the zero time too because no feed time is known yet. With 3, checks 1, 3 and 6 send it;
// with 1 and 0 each check does.
TEST_F(FeedUpdaterTest, SendsTheZeroTimeOnEveryFullCheck) {
  struct Case {
    unsigned fullCheckFrequency;
    std::vector<const char*> times;  // sent by checks 1, 2, ...
  };
  const Case cases[] = {
      {3,
       {ZeroTimeOnWire, FeedTimeOnWire, ZeroTimeOnWire, FeedTimeOnWire, FeedTimeOnWire,
        ZeroTimeOnWire, FeedTimeOnWire}},
      {1, {ZeroTimeOnWire, ZeroTimeOnWire, ZeroTimeOnWire}},
      {0, {ZeroTimeOnWire, ZeroTimeOnWire, ZeroTimeOnWire}},
  };
  publishFeed(FeedTime, {});
  for (const Case& testCase : cases) {
    auto updater = makeUpdater(60, testCase.fullCheckFrequency, 0);
    Requests expected, sent;
    for (const char* time : testCase.times) {
      // Both lists are compared whole after the last check, so a check that sent no request, or
      // two, shows up as well as a wrong time.
      expected.push_back(feedRequest(time));
      nextCheck(updater.get());
      for (const std::string& request : server_.takeRequests()) sent.push_back(request);
    }
    EXPECT_EQ(sent, expected) << "full check every " << testCase.fullCheckFrequency;
  }
}

// A well-formed feed without a time is a success that replaces the remembered time by an empty
// one, so the next request ends in "time=".
TEST_F(FeedUpdaterTest, FeedWithoutUsableTimeMakesTheNextTimeEmpty) {
  const std::string withoutTime = "<rss><channel><title>Maps</title></channel></rss>";
  const std::string cases[] = {
      withoutTime,
      "<rss><title>no channel</title></rss>",
  };
  for (const std::string& input : cases) {
    auto updater = makeUpdater(60, 10, 0);
    server_.setFile(FeedPath, input);
    EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... All maps up to date!\n") << input;
    server_.setFile(FeedPath, withoutTime);
    nextCheck(updater.get());
    EXPECT_EQ(server_.takeRequests(), (Requests{feedRequest(ZeroTimeOnWire), feedRequest("")}))
        << input;
    EXPECT_EQ(work_.listing(), "autoupdate.xml\nmaps\n") << input;
  }
}

// The limit of 1 leaves b.xml for check 2, which walks the cached feed and so has no request to
// carry its zero time. Check 3 sends the ordinary feed time, which shows that the full check is
// not made up for; check 4 is the next full one.
TEST_F(FeedUpdaterTest, FullCheckOnACachedFeedSendsNothingAndIsNotRepeated) {
  publishFeed(FeedTime, {{"a.xml", "1"}, {"b.xml", "1"}});
  auto updater = makeUpdater(60, 2, 1);
  EXPECT_EQ(nextCheck(updater.get()),
            "Checking RSS feed... \nDownloading a.xml... Done\nSkipped downloading of 1 maps\n");
  // The second check is the full one, but it walks the cached feed.
  EXPECT_EQ(nextCheck(updater.get()), "Checking RSS feed... \nDownloading b.xml... Done\n");
  nextCheck(updater.get());
  nextCheck(updater.get());
  EXPECT_EQ(server_.takeRequests(),
            (Requests{feedRequest(ZeroTimeOnWire), "/maps/a.xml", "/maps/b.xml",
                      feedRequest(FeedTimeOnWire), feedRequest(ZeroTimeOnWire)}));
}

TEST_F(FeedUpdaterTest, EveryAcceptedFrequencyComesRound) {
  const unsigned frequencies[] = {60, 4294967, 4294968, 2147483647};
  publishFeed(FeedTime, {});
  for (unsigned frequency : frequencies) {
    // Widened before multiplying: in 32 bits 4294968 * 1000 would wrap to 704, an interval of less
    // than a second.
    const int64_t interval = static_cast<int64_t>(frequency) * 1000;
    struct Step {
      int64_t now;
      bool checks;
    };
    // The first call checks at once; each later one once strictly more than
    // an interval has passed since the previous check.
    const int64_t start = 5000;
    // Checks happen at start, start + interval + 1 and start + 2 * interval + 2. The reading start
    // + 3 * interval + 1 is then one millisecond short of a whole interval.
    const Step steps[] = {{start, true},
                          {start + interval, false},
                          {start + interval + 1, true},
                          {start + 2 * interval + 1, false},
                          {start + 2 * interval + 2, true},
                          {start + 3 * interval + 1, false},
                          {start + 5 * interval, true}};
    auto updater = makeUpdater(frequency, 10, 0);
    for (const Step& step : steps) {
      const std::string label = std::to_string(frequency) + "s at " + std::to_string(step.now);
      EXPECT_EQ(checkAt(updater.get(), step.now),
                step.checks ? "Checking RSS feed... All maps up to date!\n" : "")
          << label;
      EXPECT_EQ(server_.takeRequests().size(), step.checks ? 1u : 0u) << label;
    }
  }
}

TEST_F(FeedUpdaterTest, TheFirstCallChecksWhateverTheClockReads) {
  // A process started five seconds after boot: the clock is far below one
  // interval, yet the first call checks.
  publishFeed(FeedTime, {});
  for (unsigned frequency : {60u, 3600u}) {
    const std::string label = "frequency " + std::to_string(frequency);
    auto updater = makeUpdater(frequency, 10, 0);
    const int64_t interval = static_cast<int64_t>(frequency) * 1000;
    EXPECT_EQ(checkAt(updater.get(), 5000), "Checking RSS feed... All maps up to date!\n") << label;
    // One more than the interval, because the comparison is strict: after a check at 5000 with 60
    // s the next is due at 65001. The silent call at 65000 does not restart the interval and
    // leaves 1.
    EXPECT_EQ(updater->getMillisecondsToNextCheck(), interval + 1) << label;
    EXPECT_EQ(checkAt(updater.get(), 5000 + interval), "") << label;
    EXPECT_EQ(updater->getMillisecondsToNextCheck(), 1) << label;
    EXPECT_EQ(checkAt(updater.get(), 5001 + interval),
              "Checking RSS feed... All maps up to date!\n")
        << label;
    EXPECT_EQ(server_.takeRequests().size(), 2u) << label;
  }
}

// The updater decides by the clock it is handed, not another one, and
// prints every line to the console it is handed, not the standard one.
TEST_F(FeedUpdaterTest, ReadsTheClockAndPrintsToTheConsoleItIsGiven) {
  publishFeed(FeedTime, {{"a.map", "1"}});
  ManualClock own;
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    // The inner scope ends the updater and then the console, in reverse order of declaration,
    // before the stream they print to is read back.
    Console console(file, ConsoleJournal::NotJournal);
    auto updater = makeUpdater(60, 10, 0);
    updater->setClock(&own);
    updater->setConsole(&console);
    own.setMilliseconds(1000);
    updater->checkFeed();
    // Another clock leaps on; the updater's own clock has not moved.
    clock_.setMilliseconds(10000000);
    updater->checkFeed();
    // The check at 1000 is due again at 61001, and the updater's own clock still reads 1000, so
    // 60001 remain.
    EXPECT_EQ(updater->getMillisecondsToNextCheck(), 60001);
    own.setMilliseconds(61001);
    updater->checkFeed();
    EXPECT_EQ(updater->getLastReport().startMilliseconds, 61001);
  }
  // A stream that was written needs repositioning before it is read; this also goes back to the
  // first line.
  std::rewind(file);
  std::string printed;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) printed += static_cast<char>(c);
  std::fclose(file);
  EXPECT_EQ(printed,
            "Checking RSS feed... \nDownloading a.map... Done\n"
            "Checking RSS feed... All maps up to date!\n");
  EXPECT_EQ(console_.take(), "");
  // The feed, a.map and the feed again: the call made after the other clock leapt sent nothing.
  EXPECT_EQ(server_.takeRequests().size(), 3u);
}

}  // namespace
