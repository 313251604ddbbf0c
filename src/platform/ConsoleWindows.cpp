#include "platform/Console.h"

#include <conio.h>
#include <windows.h>

bool isStandardInputTerminal() {
  // _isatty also holds for the NUL device; only a real console has a mode.
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  return input != nullptr && input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode) != 0;
}

void waitForKey() {
  consolePrint("Press any key to continue...\n");
  if (!isStandardInputTerminal()) return;
  // _getch reads one key without echo and without waiting for Enter.
  _getch();
}
