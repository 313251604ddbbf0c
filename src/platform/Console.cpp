#include "platform/Console.h"

#include <algorithm>
#include <cstdarg>
#include <vector>

// The key wait and the terminal queries are in ConsolePosix.cpp or
// ConsoleWindows.cpp.

namespace {

FILE* g_output = nullptr;
std::string g_openLine;
// Longer than any terminal is wide: a line beyond it is never redrawn.
constexpr size_t OpenLineLimit = 4097;

void rememberOpenLine(const char* text, size_t length) {
  size_t start = length;
  while (start > 0 && text[start - 1] != '\n' && text[start - 1] != '\r') --start;
  if (start > 0) g_openLine.clear();
  const size_t room = OpenLineLimit - g_openLine.size();
  g_openLine.append(text + start, std::min(length - start, room));
}

KeyInput g_keyInput = KeyInput::System;

}  // namespace

FILE* getConsoleOutput() { return g_output != nullptr ? g_output : stdout; }

void consolePrint(const char* format, ...) {
  FILE* out = getConsoleOutput();
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  char small[1024];
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length >= 0) {
    const char* text = small;
    std::vector<char> large;
    if (static_cast<size_t>(length) >= sizeof small) {
      large.resize(static_cast<size_t>(length) + 1);
      std::vsnprintf(large.data(), large.size(), format, again);
      text = large.data();
    }
    std::fwrite(text, 1, static_cast<size_t>(length), out);
    rememberOpenLine(text, static_cast<size_t>(length));
  }
  va_end(again);
  std::fflush(out);
}

void consoleError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fflush(stderr);
}

void setConsoleOutput(FILE* stream) {
  g_output = stream;
  g_openLine.clear();
}

const std::string& getConsoleOpenLine() { return g_openLine; }

bool isKeyInputTerminal() {
  if (g_keyInput == KeyInput::System) return isStandardInputTerminal();
  return g_keyInput == KeyInput::Terminal;
}

void setKeyInput(KeyInput input) { g_keyInput = input; }
