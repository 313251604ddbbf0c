#include "platform/Console.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

bool isStandardInputTerminal() { return isatty(STDIN_FILENO) == 1; }

void waitForKey() {
  consolePrint("Press any key to continue...\n");
  if (!isStandardInputTerminal()) return;

  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  char key = 0;
  // A closed or failing terminal ends the wait as well.
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

bool isConsoleTerminal() { return isatty(fileno(getConsoleOutput())) == 1; }

unsigned getConsoleWidth() {
  winsize size{};
  if (ioctl(fileno(getConsoleOutput()), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}
