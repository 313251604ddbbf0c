/*
 * Each test drives a CheckConsole through the calls of a feed check and compares all it printed
 * with the expected text. beginCheck opens a line and leaves it unfinished; the calls for maps,
 * passed-over items and failures finish it or add lines of their own, and endCheck closes the
 * check with a summary if one is due. What the running check has told so far is kept in the
 * object, since it decides whether the opening line must still be ended and which summary fits.
 * ConsoleCapture receives the text, and take() hands it over and empties the capture.
 */
#include "updater/CheckConsole.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/console/ConsoleCapture.h"
#include "updater/FeedItemRules.h"

namespace {

// The lines of whole checks, told in the order a check tells them.
TEST(CheckConsoleTest, TellsEachKindOfCheck) {
  struct Case {
    const char* name;
    std::function<void(CheckConsole&)> steps;  // after beginCheck
    std::string printed;                       // after "Checking RSS feed... "
  };
  // The second argument of mapDownloading picks the wording: NoFile gives "Downloading", NoStamp
  // gives "Version info not found", and a version such as 2 gives "Updating b.map from version 2
  // to version 5".
  const Case cases[] = {
      {"nothing to do", [](CheckConsole& c) { c.endCheck(0); }, "All maps up to date!\n"},
      {"two maps fetched",
       [](CheckConsole& c) {
         // The line break that ends the opening line is printed once, ahead of the first map; the
         // second map adds none.
         c.mapNeeded();
         c.mapDownloading("a.map", CheckConsole::NoFile, 3);
         c.mapInstalled(false);
         c.mapNeeded();
         c.mapDownloading("b.map", 2, 5);
         c.mapInstalled(false);
         c.endCheck(0);
       },
       "\nDownloading a.map... Done\nUpdating b.map from version 2 to version 5... Done\n"},
      {"unstamped, installed meanwhile by another run",
       [](CheckConsole& c) {
         c.mapNeeded();
         c.mapDownloading("c.map", CheckConsole::NoStamp, 1);
         // True ends the line with "Already up to date" in place of "Done".
         c.mapInstalled(true);
         c.endCheck(0);
       },
       "\nVersion info not found in c.map, downloading again... Already up to date\n"},
      {"one fetched, the rest held back",
       [](CheckConsole& c) {
         c.mapNeeded();
         c.mapDownloading("a.map", CheckConsole::NoFile, 1);
         c.mapInstalled(false);
         c.mapNeeded();
         c.mapNeeded();
         // The number in the summary is the argument of endCheck, here the two needed maps that
         // were not fetched.
         c.endCheck(2);
       },
       "\nDownloading a.map... Done\nSkipped downloading of 2 maps\n"},
      {"feed not fetched", [](CheckConsole& c) { c.feedFailed("404 - Not Found"); },
       "Failed\nError downloading RSS feed: 404 - Not Found\n"},
      {"feed redirected",
       [](CheckConsole& c) {
         // The call prints the error and also returns its text. The redirect is told afterwards,
         // so that its line follows the error it explains.
         EXPECT_EQ(c.feedDownloadFailed("301 - Moved Permanently"), "301 - Moved Permanently");
         c.redirected("http://other.example/feed.xml");
       },
       "Failed\nError downloading RSS feed: 301 - Moved Permanently\n"
       "The server points to http://other.example/feed.xml (a redirect is not followed)\n"},
      {"map failed",
       [](CheckConsole& c) {
         c.mapNeeded();
         c.mapDownloading("a.map", 1, 2);
         // The returned text joins title and error, while the printed line puts "Error
         // downloading" before them.
         EXPECT_EQ(c.mapFailed("a.map", "404 - Not Found"), "a.map: 404 - Not Found");
         c.endCheck(0);
       },
       "\nUpdating a.map from version 1 to version 2... Failed\n"
       "Error downloading a.map: 404 - Not Found\n"},
      {"passed over in a fetched feed",
       [](CheckConsole& c) {
         c.passOver("../x.map", FeedItemRules::TitleNotAFile, false);
         c.passOver("", FeedItemRules::TitleNotAFile, false);
         c.mapNeeded();
         c.mapDownloading("a.map", CheckConsole::NoFile, 1);
         c.mapInstalled(false);
         c.endCheck(0);
       },
       "\nNot downloading ../x.map: title names no file in the save folder\n"
       "Not downloading an item without a title\nDownloading a.map... Done\n"},
      {"only passed over in a fetched feed",
       [](CheckConsole& c) {
         // A passed-over item counts as something told, so endCheck does not add "All maps up to
         // date!".
         c.passOver("config.xml", FeedItemRules::TitleNamesOwnFile, false);
         c.endCheck(0);
       },
       "\nNot downloading config.xml: title names a file of this program\n"},
      // A walk of the cached feed counts what the fetched one told.
      {"cached feed, nothing fetched",
       [](CheckConsole& c) {
         // With true as its last argument passOver prints nothing and only counts. endCheck tells
         // the postponed maps first, although the passed-over item came first here, and goes on in
         // the opening line without a line break.
         c.passOver("../x.map", FeedItemRules::TitleNotAFile, true);
         c.postpone();
         c.passOver("y.map", FeedItemRules::LinkTooLong, true);
         c.endCheck(0);
       },
       "Failed maps wait for the next feed download: 1\n"
       "Maps not downloaded for their title, link or path: 2\n"},
      {"cached feed, failed maps only",
       [](CheckConsole& c) {
         c.postpone();
         c.postpone();
         c.endCheck(0);
       },
       "Failed maps wait for the next feed download: 2\n"},
      {"cached feed, a map fetched",
       [](CheckConsole& c) {
         // Once a map is downloaded in the check, the counts of postponed and passed-over maps are
         // left out at the end; only the 1 given to endCheck is told.
         c.postpone();
         c.passOver("y.map", FeedItemRules::LinkTooLong, true);
         c.mapNeeded();
         c.mapDownloading("a.map", CheckConsole::NoFile, 1);
         c.mapInstalled(false);
         c.endCheck(1);
       },
       "\nDownloading a.map... Done\nSkipped downloading of 1 maps\n"},
  };
  for (const Case& testCase : cases) {
    // Fresh objects for each case keep one case from affecting the next. The capture is declared
    // first because the CheckConsole keeps a reference to its console and has to be destroyed
    // before it.
    ConsoleCapture capture;
    CheckConsole console(capture.console());
    console.beginCheck();
    testCase.steps(console);
    EXPECT_EQ(capture.take(), "Checking RSS feed... " + testCase.printed) << testCase.name;
  }
}

// What a check told is forgotten when the next one begins.
TEST(CheckConsoleTest, EachCheckBeginsAfresh) {
  ConsoleCapture capture;
  CheckConsole console(capture.console());
  console.beginCheck();
  console.postpone();
  console.passOver("x", FeedItemRules::LinkTooLong, true);
  console.endCheck(0);
  // The first check's text is dropped here; only its counts matter. If the one postponed and the
  // one passed-over map were still remembered, the next check would tell them instead of "All maps
  // up to date!".
  capture.take();
  console.beginCheck();
  console.endCheck(0);
  EXPECT_EQ(capture.take(), "Checking RSS feed... All maps up to date!\n");
  console.beginCheck();
  console.mapNeeded();
  console.mapNeeded();
  console.endCheck(2);
  capture.take();
  console.beginCheck();
  // The previous check had already ended its opening line. If that were still remembered, the line
  // break before "Downloading" would be missing. The text is taken in mid-check, so the map's line
  // is still open.
  console.mapNeeded();
  console.mapDownloading("a.map", CheckConsole::NoFile, 1);
  EXPECT_EQ(capture.take(), "Checking RSS feed... \nDownloading a.map... ");
}

// A title, an error text or a redirect target from a peer is shown escaped;
// the check's own reasons as they stand.
TEST(CheckConsoleTest, TextsFromAPeerAreEscaped) {
  ConsoleCapture capture;
  CheckConsole console(capture.console());
  console.beginCheck();
  // Printed raw, the line break would let the peer's text start a line that looks like the
  // program's own. The returned text is escaped as well.
  EXPECT_EQ(console.feedDownloadFailed("bad\r\nforged"), "bad\\x0D\\x0Aforged");
  console.redirected("http://x/\x1b[2J");
  console.mapNeeded();
  // ESC ]0; up to the BEL byte is a terminal's command to set its window title. Escaped, the bytes
  // are shown as text and have no effect.
  console.mapDownloading("m\x1b]0;t\x07.map", 1, 2);
  EXPECT_EQ(console.mapFailed("m\x1b]0;t\x07.map", "said \x1b[31m"),
            "m\\x1B]0;t\\x07.map: said \\x1B[31m");
  console.passOver("r\xe2\x80\xae.map", FeedItemRules::TitleHidesDirection, false);
  EXPECT_EQ(capture.take(),
            "Checking RSS feed... Failed\nError downloading RSS feed: bad\\x0D\\x0Aforged\n"
            "The server points to http://x/\\x1B[2J (a redirect is not followed)\n"
            "\nUpdating m\\x1B]0;t\\x07.map from version 1 to version 2... Failed\n"
            "Error downloading m\\x1B]0;t\\x07.map: said \\x1B[31m\n"
            "Not downloading r\\u202E.map: title holds a character that hides its direction\n");
  console.beginCheck();
  // feedFailed is for the check's own reasons, and the single backslash in this folder name comes
  // out single.
  console.feedFailed("Working folder /srv/a\\b no longer exists");
  EXPECT_EQ(capture.take(),
            "Checking RSS feed... Failed\n"
            "Error downloading RSS feed: Working folder /srv/a\\b no longer exists\n");
}

// Where the console is the journal, failures are filed as errors, passed-over
// items and the counts of the cached walk as warnings, the rest as info.
TEST(CheckConsoleTest, FailuresAndWarningsCarryTheirPriority) {
  ConsoleCapture capture(ConsoleJournal::Journal);
  CheckConsole console(capture.console());
  console.beginCheck();
  // The prefix stands in front of the whole line, yet depends on how the line ends: "Checking RSS
  // feed... Failed" gets 3 although beginCheck wrote its start. The start therefore has to wait
  // until the rest is known.
  console.feedFailed("404 - Not Found");
  console.beginCheck();
  console.passOver("../x", FeedItemRules::TitleNotAFile, false);
  console.mapDownloading("a.map", CheckConsole::NoFile, 1);
  console.mapInstalled(false);
  console.mapDownloading("b.map", CheckConsole::NoFile, 1);
  console.mapFailed("b.map", "404 - Not Found");
  console.endCheck(1);
  console.beginCheck();
  // The count goes on in the opening line, so the warning priority 4 covers "Checking RSS feed...
  // " too.
  console.postpone();
  console.endCheck(0);
  EXPECT_EQ(capture.take(),
            "<3>Checking RSS feed... Failed\n"
            "<3>Error downloading RSS feed: 404 - Not Found\n"
            "<6>Checking RSS feed... \n"
            "<4>Not downloading ../x: title names no file in the save folder\n"
            "<6>Downloading a.map... Done\n"
            "<3>Downloading b.map... Failed\n"
            "<3>Error downloading b.map: 404 - Not Found\n"
            "<6>Skipped downloading of 1 maps\n"
            "<4>Checking RSS feed... Failed maps wait for the next feed download: 1\n");
}

// A console handed in later takes every line from then on.
TEST(CheckConsoleTest, PrintsToTheConsoleItIsGiven) {
  ConsoleCapture first;
  ConsoleCapture second;
  CheckConsole console(first.console());
  console.beginCheck();
  // The switch comes in the middle of a line. The first console keeps its unfinished start, and
  // the second gets only the ending, with nothing repeated.
  console.setConsole(second.console());
  EXPECT_EQ(&console.getConsole(), &second.console());
  console.endCheck(0);
  EXPECT_EQ(first.take(), "Checking RSS feed... ");
  EXPECT_EQ(second.take(), "All maps up to date!\n");
}

}  // namespace
