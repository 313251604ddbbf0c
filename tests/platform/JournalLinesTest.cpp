/*
 * Checks how pieces of console text become lines with a journal priority prefix such as "<3>", and
 * when a console applies them. The first tests drive JournalLines directly: pieces go into a
 * temporary file, which is rewound and read back, so expectations cover the exact bytes. The next
 * goes through Console and compares output with and without the journal. The POSIX-only tests
 * change JOURNAL_STREAM, which is shared by the whole process, and therefore put its earlier value
 * back at the end.
 */
#include "platform/JournalLines.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/Console.h"
#include "support/console/ConsoleCapture.h"

namespace {

using Piece = std::pair<ConsolePriority, std::string>;

// The pieces go in order to one JournalLines, and expected is what has reached the file without a
// call to finish. Text after the last newline is therefore missing from it.
struct LinesCase {
  const char* name;
  std::vector<Piece> pieces;
  std::string expected;
};

constexpr ConsolePriority Error = ConsolePriority::Error;
constexpr ConsolePriority Warning = ConsolePriority::Warning;
constexpr ConsolePriority Info = ConsolePriority::Info;

// The lower number is the more severe: 3 for Error, 4 for Warning, 6 for Info. A prefix can only
// be chosen once the line is complete, since a later piece may raise it: Info "Checking RSS
// feed... " followed by Error "Failed\n" comes out as one <3> line.
TEST(JournalLinesTest, EachLineCarriesTheMostSeverePriorityOfItsPieces) {
  const LinesCase cases[] = {
      {"one line", {{Info, "All maps up to date!\n"}}, "<6>All maps up to date!\n"},
      {"outcome last",
       {{Info, "Checking RSS feed... "},
        {Error, "Failed\nError downloading RSS feed: Unable to resolve\n"}},
       "<3>Checking RSS feed... Failed\n<3>Error downloading RSS feed: Unable to resolve\n"},
      {"line ended by info keeps error",
       {{Error, "Failed "}, {Info, "then more\n"}},
       "<3>Failed then more\n"},
      {"priority does not carry to the next line",
       {{Warning, "Not downloading a: why\n"}, {Info, "Done\n"}},
       "<4>Not downloading a: why\n<6>Done\n"},
      {"empty lines", {{Info, "\n\n"}}, "<6>\n<6>\n"},
      {"open line held", {{Info, "Downloading a.map... "}}, ""},
  };
  for (const LinesCase& testCase : cases) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    // A new object for each case, so that a line left open by one cannot run into the next.
    JournalLines lines;
    for (const Piece& piece : testCase.pieces) {
      lines.write(out, piece.first, piece.second.data(), piece.second.size());
    }
    // The stream was last written to, and C requires a repositioning or a flush before it is read.
    std::rewind(out);
    std::string written;
    // c is an int because EOF has to stay distinct from every byte value.
    for (int c; (c = std::fgetc(out)) != EOF;) written += static_cast<char>(c);
    std::fclose(out);
    EXPECT_EQ(written, testCase.expected) << testCase.name;
  }
}

TEST(JournalLinesTest, FinishWritesTheOpenLineEnded) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  JournalLines lines;
  lines.write(out, Warning, "Downloading a.map... ", 21);
  EXPECT_EQ(lines.getPending(), "Downloading a.map... ");
  lines.finish(out);
  // The second call finds no open line and must add nothing; the byte count below would show an
  // extra newline or prefix.
  lines.finish(out);
  std::rewind(out);
  char text[64] = "";
  // 25 is 3 bytes of "<4>", the 21 of the text and 1 newline. Reading at most 63 bytes leaves the
  // last zero of the buffer as the terminator EXPECT_STREQ needs.
  EXPECT_EQ(std::fread(text, 1, sizeof text - 1, out), 25u);
  std::fclose(out);
  EXPECT_STREQ(text, "<4>Downloading a.map... \n");
}

// On a terminal, a pipe or a file the text is printed as it stands.
TEST(JournalLinesTest, TheConsoleAddsPrefixesOnlyForTheJournal) {
  ConsoleCapture plain(ConsoleJournal::NotJournal);
  plain.console().print("Checking RSS feed... ");
  plain.console().report(ConsolePriority::Error, "Failed\n");
  EXPECT_EQ(plain.take(), "Checking RSS feed... Failed\n");

  ConsoleCapture journal(ConsoleJournal::Journal);
  Console& console = journal.console();
  console.print("Checking RSS feed... ");
  // The line is still open, so nothing has come out; the Error that follows then marks the whole
  // line, including the text printed as Info.
  EXPECT_EQ(journal.take(), "");
  console.report(ConsolePriority::Error, "Failed\n");
  EXPECT_EQ(journal.take(), "<3>Checking RSS feed... Failed\n");
  console.print("Downloading a.map... ");
  console.finishLine();
  EXPECT_EQ(journal.take(), "<6>Downloading a.map... \n");
}

#ifndef _WIN32
// JOURNAL_STREAM must name standard output itself: an inherited value from a
// parent whose output went elsewhere is stale.
TEST(JournalLinesTest, StandardOutputIsTheJournalOnlyWhenTheStreamNamesIt) {
  struct stat status {};
  ASSERT_EQ(fstat(STDOUT_FILENO, &status), 0);
  const std::string own = std::to_string(static_cast<unsigned long long>(status.st_dev)) + ":" +
                          std::to_string(static_cast<unsigned long long>(status.st_ino));
  const char* saved = std::getenv("JOURNAL_STREAM");
  // Copied before any setenv, which may invalidate the string getenv returned. After that, saved
  // only tells whether the variable was set.
  const std::string savedValue = saved != nullptr ? saved : "";
  // The value is device:inode in decimal, and both must match in full: an extra digit on the inode
  // or device 0 is refused.
  const std::pair<std::string, bool> cases[] = {
      {own, true},
      {own + "1", false},
      {"0:" + std::to_string(static_cast<unsigned long long>(status.st_ino)), false},
      {"garbage", false},
      {"", false},
  };
  for (const auto& testCase : cases) {
    setenv("JOURNAL_STREAM", testCase.first.c_str(), 1);
    EXPECT_EQ(Console::isStandardOutputJournal(), testCase.second) << testCase.first;
  }
  // An absent variable is a different case from the empty one in the table.
  unsetenv("JOURNAL_STREAM");
  EXPECT_FALSE(Console::isStandardOutputJournal());
  if (saved != nullptr) setenv("JOURNAL_STREAM", savedValue.c_str(), 1);
}

// Only standard output itself can be the journal's stream: a console on a
// file asks nothing of JOURNAL_STREAM, even when it names standard output.
TEST(JournalLinesTest, AConsoleOnAFileIsNoJournal) {
  struct stat status {};
  ASSERT_EQ(fstat(STDOUT_FILENO, &status), 0);
  const char* saved = std::getenv("JOURNAL_STREAM");
  const std::string savedValue = saved != nullptr ? saved : "";
  setenv("JOURNAL_STREAM",
         (std::to_string(static_cast<unsigned long long>(status.st_dev)) + ":" +
          std::to_string(static_cast<unsigned long long>(status.st_ino)))
             .c_str(),
         1);
  // Makes sure the variable does name standard output, so that the false below can only come from
  // the console writing elsewhere.
  ASSERT_TRUE(Console::isStandardOutputJournal());
  ConsoleCapture capture(ConsoleJournal::System);
  EXPECT_FALSE(capture.console().isJournal());
  capture.console().report(ConsolePriority::Error, "Failed\n");
  EXPECT_EQ(capture.take(), "Failed\n");
  if (saved != nullptr) {
    setenv("JOURNAL_STREAM", savedValue.c_str(), 1);
  } else {
    unsetenv("JOURNAL_STREAM");
  }
}
#endif

}  // namespace
