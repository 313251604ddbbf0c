#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "support/clocks/SteppingClock.h"
#include "support/console/ConsoleCapture.h"
#include "support/console/PseudoTerminal.h"
#include "support/console/TerminalScreen.h"
#include "support/files/TempDir.h"
#include "support/files/WorkingDirectory.h"
#include "support/servers/MapFeedServer.h"
#include "updater/FeedUpdater.h"

namespace {

// What one check prints today, without a terminal.
const char TodaysText[] =
    "Checking RSS feed... \n"
    "Downloading big.xml... Done\n"
    "Downloading small.xml... Done\n";

// A whole check, feed and maps, over a loopback server. Every clock reading
// takes 20 ms, so the big map's body (8 MiB, 64 KiB or less per receive,
// a reading or two each) runs for seconds and shows its progress, while the
// feed and the small map end well within a second.
class DownloadProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(work_.file("maps"));
    server_.setFile("/maps/big.xml",
                    "<map><meta/><data>" + std::string(8 << 20, 'x') + "</data></map>");
    server_.setFile("/maps/small.xml", "<map><meta/></map>");
    server_.setFile("/feed.php", "<rss><channel><time>t</time>" + item("big.xml") +
                                     item("small.xml") + "</channel></rss>");
  }

  std::string item(const std::string& title) const {
    return "<item><title>" + title + "</title><link>" + server_.url("/maps/" + title) +
           "</link><version>3</version></item>";
  }

  // One check with frequency 0, printing to `console`.
  void check(Console& console) {
    FeedUpdater updater(0, 10, server_.url("/feed.php?s=1").c_str(), work_.file("maps").c_str(), {},
                        0);
    updater.setConsole(&console);
    updater.setClock(&clock_);
    updater.checkFeed();
    EXPECT_EQ(FeedUpdater::readMapVersion(work_.file("maps/big.xml").c_str()), 3);
  }

  TempDir work_;
  WorkingDirectory workingDirectory_{work_.path()};
  MapFeedServer server_;
  SteppingClock clock_{20};
};

TEST_F(DownloadProgressTest, ATerminalShowsProgressAndEndsWithTodaysText) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a POSIX pseudo-terminal; a test run has no Windows console";
#else
  PseudoTerminal terminal(80);
  ASSERT_TRUE(terminal.isOpen());
  {
    Console console(terminal.output(), ConsoleJournal::NotJournal);
    check(console);
  }
  const std::string bytes = terminal.finish();

  TerminalScreen screen(80);
  screen.play(bytes);
  TerminalScreen today(80);
  // The terminal turns each line end into CR LF.
  std::string todayOnTerminal;
  for (const char* c = TodaysText; *c != '\0'; ++c) {
    todayOnTerminal += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
  }
  today.play(todayOnTerminal);
  EXPECT_EQ(screen.getRows(), today.getRows());
  EXPECT_TRUE(screen.getUnexpected().empty()) << bytes;
  EXPECT_EQ(screen.getWraps(), 0u);

  // The big map's line showed its progress while it came; nothing else did.
  int bigFrames = 0;
  for (const std::string& frame : screen.getFrames()) {
    if (frame.rfind("Downloading big.xml... ", 0) == 0 &&
        frame.find(" of 8.0 MiB (") != frame.npos) {
      ++bigFrames;
    } else {
      EXPECT_EQ(frame.find("iB"), frame.npos) << frame;
    }
  }
  EXPECT_GT(bigFrames, 0) << bytes;
#endif
}

TEST_F(DownloadProgressTest, WithoutATerminalALongDownloadPrintsTodaysText) {
  ConsoleCapture console;
  check(console.console());
  EXPECT_EQ(console.take(), TodaysText);
}

}  // namespace
