#include "platform/Console.h"

#include <conio.h>
#include <io.h>
#include <windows.h>

#include <cstdint>

bool Console::isStandardInputTerminal() {
  // _isatty also holds for the NUL device; only a real console has a mode.
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  return input != nullptr && input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode) != 0;
}

void Console::readKey() {
  // _getch reads one key without echo and without waiting for Enter.
  _getch();
}

namespace {

// The console behind `stream`, or null. _isatty would also hold for the NUL
// device; only a real console has a mode.
HANDLE outputConsole(FILE* stream) {
  const intptr_t handle = _get_osfhandle(_fileno(stream));
  if (handle == -1) return nullptr;
  HANDLE output = reinterpret_cast<HANDLE>(handle);
  DWORD mode = 0;
  return GetConsoleMode(output, &mode) ? output : nullptr;
}

}  // namespace

bool Console::isTerminalStream(FILE* stream) { return outputConsole(stream) != nullptr; }

unsigned Console::getStreamWidth(FILE* stream) {
  HANDLE output = outputConsole(stream);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (output == nullptr || !GetConsoleScreenBufferInfo(output, &info)) return 0;
  // Lines wrap at the buffer's width, which may exceed the window's.
  return info.dwSize.X > 0 ? static_cast<unsigned>(info.dwSize.X) : 0;
}

// Windows has no journal stream.
bool Console::isStandardOutputJournal() { return false; }
