/*
 * Answers the console's questions about terminals and the journal with POSIX calls. readKey takes
 * standard input out of line mode for one byte, then puts the saved settings back.
 */
#include "platform/Console.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

bool Console::isStandardInputTerminal() { return isatty(STDIN_FILENO) == 1; }

void Console::readKey() {
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  // Only the copy is changed, so the saved settings stay intact for the restore at the end.
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // One byte is enough for read to return, and no timer cuts the wait short.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  char key = 0;
  // A closed or failing terminal ends the wait as well.
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

bool Console::isTerminalStream(FILE* stream) { return isatty(fileno(stream)) == 1; }

unsigned Console::getStreamWidth(FILE* stream) {
  winsize size{};
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool Console::isStandardOutputJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  char end = '\0';
  // The trailing %c catches leftover text: "8:123" converts two fields and passes, while "8:123x"
  // converts three and is refused.
  if (std::sscanf(stream, "%llu:%llu%c", &device, &inode, &end) != 2) return false;
  struct stat status {};
  if (fstat(STDOUT_FILENO, &status) != 0) return false;
  // Inherited by a child whose output went elsewhere, the variable is stale.
  return static_cast<unsigned long long>(status.st_dev) == device &&
         static_cast<unsigned long long>(status.st_ino) == inode;
}
