#include "platform/Console.h"

#include <cstdarg>

// The key wait and the terminal test are in ConsolePosix.cpp or
// ConsoleWindows.cpp.

namespace {
FILE* g_output = nullptr;
KeyInput g_keyInput = KeyInput::System;
}  // namespace

void consolePrint(const char* format, ...) {
  FILE* out = g_output != nullptr ? g_output : stdout;
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
  std::fflush(out);
}

void setConsoleOutput(FILE* stream) { g_output = stream; }

bool isKeyInputTerminal() {
  if (g_keyInput == KeyInput::System) return isStandardInputTerminal();
  return g_keyInput == KeyInput::Terminal;
}

void setKeyInput(KeyInput input) { g_keyInput = input; }
