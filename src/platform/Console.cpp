#include "platform/Console.h"

#include <cstdarg>

// The key wait is in ConsolePosix.cpp or ConsoleWindows.cpp.

namespace {
FILE* g_output = nullptr;
}

void consolePrint(const char* format, ...) {
  FILE* out = g_output != nullptr ? g_output : stdout;
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
  std::fflush(out);
}

void consoleError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fflush(stderr);
}

void setConsoleOutput(FILE* stream) { g_output = stream; }
