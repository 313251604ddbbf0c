#include "platform/Console.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/console/ConsoleCapture.h"
#include "support/console/PseudoTerminal.h"

#ifdef _WIN32
// The C runtime's descriptor calls; its dup2 onto 0 also sets the Windows
// standard input handle that the key wait looks at.
#include <io.h>
#define STDIN_FILENO 0
#define pipe(ends) _pipe(ends, 64, _O_BINARY)
#define dup _dup
#define dup2 _dup2
#define close _close
#define read _read
#define write _write
#define fdopen _fdopen
const char NullDevice[] = "NUL";
#else
const char NullDevice[] = "/dev/null";
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// Puts `fd` in place of standard input while it lives.
class StandardInput {
 public:
  explicit StandardInput(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
  ~StandardInput() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

TEST(ConsoleTest, KeyWaitReturnsAtOnceWithoutATerminal) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  ASSERT_EQ(write(pipeEnds[1], "k", 1), 1);
  ConsoleCapture console;
  {
    StandardInput input(pipeEnds[0]);
    console.console().waitForKey();
  }
  EXPECT_EQ(console.take(), "Press any key to continue...\n");
  // The byte waiting on the pipe was not taken: a pipe is no console.
  char left = 0;
  EXPECT_EQ(read(pipeEnds[0], &left, 1), 1);
  EXPECT_EQ(left, 'k');
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

// On a terminal one key without Enter ends the wait, it is not echoed, and
// the terminal is left as it was.
// Runs in a child process bounded by an alarm, so a wait for Enter fails the
// test instead of hanging it.
TEST(ConsoleTest, KeyWaitTakesOneKeyFromATerminalWithoutEcho) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a POSIX pseudo-terminal; a test run has no Windows console to type into";
#else
  EXPECT_EXIT(
      {
        alarm(20);
        int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::_Exit(2);
        int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0) std::_Exit(3);
        ConsoleCapture console;
        StandardInput input(slave);
        // Types the key once the wait has switched echo and line input off.
        std::thread typist([&] {
          termios mode{};
          do {
            usleep(1000);
            tcgetattr(slave, &mode);
          } while ((mode.c_lflag & (ECHO | ICANON)) != 0);
          if (write(master, "k", 1) != 1) std::_Exit(4);
        });
        console.console().waitForKey();
        typist.join();
        termios after{};
        tcgetattr(slave, &after);
        if ((after.c_lflag & (ECHO | ICANON)) != (ECHO | ICANON)) std::_Exit(5);
        // Nothing was echoed back to the terminal.
        fcntl(master, F_SETFL, O_NONBLOCK);
        char echoed;
        if (read(master, &echoed, 1) > 0) std::_Exit(6);
        if (console.take() != "Press any key to continue...\n") std::_Exit(8);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
#endif
}

// Progress is drawn only where a line can be redrawn in place: a file, a
// pipe or the null device (for which the Windows C runtime's _isatty holds)
// get exactly the text and nothing else.
TEST(ConsoleTest, OnlyATerminalCountsAsATerminal) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  struct Case {
    const char* name;
    FILE* stream;
  } cases[] = {
      {"a file", std::tmpfile()},
      {"the null device", std::fopen(NullDevice, "w")},
      {"a pipe", fdopen(pipeEnds[1], "w")},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.stream, nullptr) << c.name;
    {
      Console console(c.stream);
      EXPECT_FALSE(console.isTerminal()) << c.name;
      EXPECT_EQ(console.getWidth(), 0u) << c.name;
    }
    std::fclose(c.stream);
  }
  close(pipeEnds[0]);
}

TEST(ConsoleTest, APseudoTerminalIsATerminalOfItsWidth) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a POSIX pseudo-terminal; a test run has no Windows console";
#else
  PseudoTerminal terminal(57);
  ASSERT_TRUE(terminal.isOpen());
  Console console(terminal.output());
  EXPECT_TRUE(console.isTerminal());
  EXPECT_EQ(console.getWidth(), 57u);
#endif
}

// The open line is what a redraw writes again before its own text, so it
// must be exactly what the terminal shows since the last line end or CR.
TEST(ConsoleTest, TheOpenLineIsTheTextSinceTheLastLineEndOrCarriageReturn) {
  const std::string longLine(5000, 'x');
  struct Case {
    const char* name;
    std::vector<std::string> prints;
    std::string openLine;
  } cases[] = {
      {"nothing yet", {}, ""},
      {"a half line", {"Checking RSS feed... "}, "Checking RSS feed... "},
      {"pieces", {"Checking ", "RSS feed... "}, "Checking RSS feed... "},
      {"after a line end",
       {"Checking RSS feed... ", "\n", "Downloading a.map... "},
       "Downloading a.map... "},
      {"a line end inside", {"Done\nError downloading a.map: x\nDownloading b"}, "Downloading b"},
      {"a finished line", {"All maps up to date!\n"}, ""},
      {"after a carriage return",
       {"Downloading a.map... 12 KiB\rDownloading a.map... "},
       "Downloading a.map... "},
      {"kept as printed",
       {"Downloading 50% \xC3\xA9t\xC3\xA9.map... "},
       "Downloading 50% \xC3\xA9t\xC3\xA9.map... "},
      {"a line longer than any terminal", {longLine}, longLine.substr(0, 4097)},
  };
  for (const Case& c : cases) {
    ConsoleCapture console;
    std::string printed;
    for (const std::string& text : c.prints) {
      console.console().print("%s", text.c_str());
      printed += text;
    }
    EXPECT_EQ(console.console().getOpenLine(), c.openLine) << c.name;
    // Keeping track changes nothing of what is printed.
    EXPECT_EQ(console.take(), printed) << c.name;
  }
}

TEST(ConsoleTest, PrintsTextOfAnyLengthWhole) {
  ConsoleCapture console;
  const std::string title(3000, 'm');
  console.console().print("Downloading %s... %s%c", title.c_str(), "Done", '\n');
  EXPECT_EQ(console.take(), "Downloading " + title + "... Done\n");
}

TEST(ConsoleTest, OnlyATerminalCountsAsKeyInput) {
  Console system(stdout);
  // A test's answer, whatever the system says.
  Console terminal(stdout, ConsoleJournal::System, KeyInput::Terminal);
  Console noTerminal(stdout, ConsoleJournal::System, KeyInput::NoTerminal);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  {
    StandardInput input(pipeEnds[0]);
    EXPECT_FALSE(Console::isStandardInputTerminal()) << "a pipe";
    EXPECT_FALSE(system.isKeyInputTerminal()) << "a pipe";
    EXPECT_TRUE(terminal.isKeyInputTerminal()) << "told it is a terminal";
    EXPECT_FALSE(Console::isStandardInputTerminal()) << "the system's answer under a test's";
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);
#ifndef _WIN32
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  {
    StandardInput input(slave);
    EXPECT_TRUE(system.isKeyInputTerminal()) << "a pseudo-terminal";
    EXPECT_FALSE(noTerminal.isKeyInputTerminal()) << "told it is none";
  }
  close(slave);
  close(master);
#endif
}

}  // namespace
