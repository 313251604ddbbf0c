#include "platform/Console.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "support/ConsoleCapture.h"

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
#else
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
    waitForKey();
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
        waitForKey();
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

TEST(ConsoleTest, OnlyATerminalCountsAsKeyInput) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  {
    StandardInput input(pipeEnds[0]);
    EXPECT_FALSE(isStandardInputTerminal()) << "a pipe";
    EXPECT_FALSE(isKeyInputTerminal()) << "a pipe";
    // A test's answer stands until it is taken back.
    setKeyInput(KeyInput::Terminal);
    EXPECT_TRUE(isKeyInputTerminal()) << "told it is a terminal";
    EXPECT_FALSE(isStandardInputTerminal()) << "the system's answer under a test's";
    setKeyInput(KeyInput::System);
    EXPECT_FALSE(isKeyInputTerminal()) << "asked the system again";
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
    EXPECT_TRUE(isKeyInputTerminal()) << "a pseudo-terminal";
    setKeyInput(KeyInput::NoTerminal);
    EXPECT_FALSE(isKeyInputTerminal()) << "told it is none";
    setKeyInput(KeyInput::System);
  }
  close(slave);
  close(master);
#endif
}

}  // namespace
