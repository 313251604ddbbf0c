#include "updater/ProgressLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "support/clocks/ManualClock.h"
#include "support/console/ConsoleCapture.h"
#include "support/console/PseudoTerminal.h"
#include "support/console/TerminalScreen.h"

namespace {

const uint64_t KiB = 1024;
const uint64_t MiB = 1024 * KiB;
const uint64_t GiB = 1024 * MiB;

TEST(ProgressLineTest, FormatsByteCountsRoundedDownToATenth) {
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {MiB - 1, "1023.9 KiB"},
      {MiB, "1.0 MiB"},
      {12 * MiB + 900 * KiB, "12.8 MiB"},
      {5 * GiB + GiB / 2, "5.5 GiB"},
      {3 * 1024 * GiB, "3.0 TiB"},
      {UINT64_MAX, "16777215.9 TiB"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgressLine::formatBytes(c.bytes), c.text) << c.bytes;
}

TEST(ProgressLineTest, FormatsReceivedShareAndAverageRate) {
  const struct {
    const char* name;
    uint64_t received;
    bool lengthKnown;
    uint64_t length;
    int64_t elapsed;
    const char* text;
  } cases[] = {
      {"half of a known length", 512 * KiB, true, MiB, 2000,
       "512.0 KiB of 1.0 MiB (50%), 256.0 KiB/s"},
      {"share rounded down", 999, true, 1000, 1500, "999 B of 1000 B (99%), 666 B/s"},
      {"unknown length", 3 * MiB, false, 0, 1500, "3.0 MiB, 2.0 MiB/s"},
      {"longer than declared", 2 * MiB, true, MiB, 4000, "2.0 MiB of 1.0 MiB (100%), 512.0 KiB/s"},
      {"declared empty", 10, true, 0, 2000, "10 B of 0 B (100%), 5 B/s"},
      {"huge counts", UINT64_MAX, true, UINT64_MAX, 1001,
       "16777215.9 TiB of 16777215.9 TiB (100%), 16760455.5 TiB/s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressLine::formatProgress(c.received, c.lengthKnown, c.length, c.elapsed), c.text)
        << c.name;
  }
}

// One body as the fetcher reports it: `received` bytes so far at each time.
struct Report {
  int64_t time;
  uint64_t received;
};

struct Transfer {
  const char* name;
  unsigned short columns;
  std::string opening;  // the line's own text, printed before the download
  bool lengthKnown;
  uint64_t length;
  std::vector<Report> reports;
  // The line as drawn, in order: each redraw's progress (after the opening).
  std::vector<std::string> progress;
};

// Prints the opening, plays the body at the clock times given, then ends the
// line as a check does.
void playTransfer(const Transfer& transfer, Console& console, ManualClock* clock) {
  ProgressLine line(console, *clock);
  console.print("%s", transfer.opening.c_str());
  clock->setMilliseconds(10000);
  line.beginBody(transfer.lengthKnown, transfer.length);
  for (const Report& report : transfer.reports) {
    clock->setMilliseconds(10000 + report.time);
    line.reportBody(report.received);
  }
  line.endBody();
  console.print("Done\n");
}

std::vector<Report> everyTenMilliseconds(int64_t until) {
  std::vector<Report> reports;
  for (int64_t time = 10; time <= until; time += 10) {
    reports.push_back({time, static_cast<uint64_t>(time) * KiB});
  }
  return reports;
}

const std::string Opening = "Downloading big.map... ";

std::vector<Transfer> transfers() {
  std::vector<Transfer> all = {
      {"done within a second",
       80,
       Opening,
       true,
       MiB,
       {{200, KiB}, {600, 2 * KiB}, {1000, MiB}},
       {}},
      {"known length",
       80,
       Opening,
       true,
       MiB,
       {{500, 256 * KiB},
        {1000, 300 * KiB},
        {1001, 512 * KiB},
        {1250, 600 * KiB},
        {1251, 768 * KiB},
        {1400, MiB}},
       {"512.0 KiB of 1.0 MiB (50%), 511.4 KiB/s", "768.0 KiB of 1.0 MiB (75%), 613.9 KiB/s"}},
      {"unknown length", 80, Opening, false, 0, {{2000, 3 * MiB}}, {"3.0 MiB, 1.5 MiB/s"}},
      // The later text is shorter: nothing of the longer one may stay.
      {"shorter text later",
       80,
       Opening,
       false,
       0,
       {{1001, 999999}, {1000000, 1000000}},
       {"976.5 KiB, 975.5 KiB/s", "976.5 KiB, 1000 B/s"}},
      {"the feed's line",
       80,
       "Checking RSS feed... ",
       true,
       40 * KiB,
       {{1500, 30 * KiB}},
       {"30.0 KiB of 40.0 KiB (75%), 20.0 KiB/s"}},
      // 23 + 39 columns and the free last one: 63 fit, 62 do not.
      {"just fits",
       63,
       Opening,
       true,
       MiB,
       {{2000, 512 * KiB}},
       {"512.0 KiB of 1.0 MiB (50%), 256.0 KiB/s"}},
      {"no room for the rate",
       62,
       Opening,
       true,
       MiB,
       {{2000, 512 * KiB}},
       {"512.0 KiB of 1.0 MiB (50%)"}},
      {"too narrow", 49, Opening, true, MiB, {{2000, 512 * KiB}}, {}},
      {"opening wider than the terminal", 20, Opening, false, 0, {{2000, MiB}}, {}},
      // Drawn while it fits, blanked once it grows too long ("" stands for that).
      {"grows too long",
       48,
       Opening,
       true,
       MiB,
       {{1001, 1}, {2000, MiB - 1}},
       {"1 B of 1.0 MiB (0%)", ""}},
      // Shorter later: nothing of the longer text may stay.
      {"rate left out later",
       40,
       Opening,
       false,
       0,
       {{1001, 999}, {2000, 2000000}},
       {"999 B, 998 B/s", "1.9 MiB"}},
      // The unknown size counts as 80 columns.
      {"width unknown",
       0,
       std::string(40, 'w'),
       true,
       MiB,
       {{2000, 512 * KiB}},
       {"512.0 KiB of 1.0 MiB (50%), 256.0 KiB/s"}},
      {"width unknown, too long", 0, std::string(54, 'w'), true, MiB, {{2000, 512 * KiB}}, {}},
  };
  // Reports every 10 ms for 3.5 s: drawn at 1.01 s, then every 250 ms.
  Transfer often{"reported often", 80, Opening, false, 0, everyTenMilliseconds(3500), {}};
  for (int64_t time = 1010; time <= 3500; time += 250) {
    often.progress.push_back(
        ProgressLine::formatProgress(static_cast<uint64_t>(time) * KiB, false, 0, time));
  }
  all.push_back(often);
  return all;
}

// On a terminal the line shows its progress while the body comes, and at the
// end exactly what it shows without one: the opening, then "Done".
TEST(ProgressLineTest, ATerminalShowsProgressThatLeavesTheLineAsItWas) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a POSIX pseudo-terminal; a test run has no Windows console";
#else
  // As a terminal shows a line: trailing blanks do not show.
  const auto trimmed = [](const std::string& line) {
    return line.substr(0, line.find_last_not_of(' ') + 1);
  };
  for (const Transfer& transfer : transfers()) {
    PseudoTerminal terminal(transfer.columns);
    ASSERT_TRUE(terminal.isOpen()) << transfer.name;
    ManualClock clock;
    {
      Console console(terminal.output(), ConsoleJournal::NotJournal);
      playTransfer(transfer, console, &clock);
    }
    const std::string bytes = terminal.finish();

    const unsigned columns = transfer.columns != 0 ? transfer.columns : 80;
    TerminalScreen screen(columns);
    screen.play(bytes);
    TerminalScreen today(columns);
    today.play(transfer.opening + "Done\r\n");
    EXPECT_EQ(screen.getRows(), today.getRows()) << transfer.name;
    EXPECT_TRUE(screen.getUnexpected().empty()) << transfer.name << ": " << bytes;
    EXPECT_EQ(screen.getWraps(), today.getWraps()) << transfer.name;
    if (transfer.progress.empty()) {
      EXPECT_EQ(bytes, transfer.opening + "Done\r\n") << transfer.name;
      continue;
    }
    // Frames: the opening when the first drawing starts, then each drawing;
    // the final blanking ends the list, just before the opening is written
    // again and the line ends (CR LF).
    std::vector<std::string> expected{trimmed(transfer.opening)};
    for (const std::string& progress : transfer.progress) {
      expected.push_back(trimmed(transfer.opening + progress));
    }
    expected.push_back(trimmed(transfer.opening));
    expected.push_back(transfer.opening + "Done");
    EXPECT_EQ(screen.getFrames(), expected) << transfer.name;
  }
#endif
}

// A service, a pipe or a log gets today's text byte for byte.
TEST(ProgressLineTest, WithoutATerminalNothingChanges) {
  for (const Transfer& transfer : transfers()) {
    ManualClock clock;
    ConsoleCapture console;
    playTransfer(transfer, console.console(), &clock);
    EXPECT_EQ(console.take(), transfer.opening + "Done\n") << transfer.name;
  }
}

}  // namespace
