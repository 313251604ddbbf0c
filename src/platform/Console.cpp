#include "platform/Console.h"

#include <algorithm>
#include <cstdarg>
#include <vector>

#include "platform/JournalLines.h"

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

ConsoleJournal g_journal = ConsoleJournal::System;
// Known once asked: standard output stays what it was at the start.
int g_systemJournal = -1;
JournalLines g_journalLines;

void writeText(ConsolePriority priority, const char* format, va_list args) {
  FILE* out = getConsoleOutput();
  va_list again;
  va_copy(again, args);
  char small[1024];
  const int length = std::vsnprintf(small, sizeof small, format, args);
  if (length >= 0) {
    const char* text = small;
    std::vector<char> large;
    if (static_cast<size_t>(length) >= sizeof small) {
      large.resize(static_cast<size_t>(length) + 1);
      std::vsnprintf(large.data(), large.size(), format, again);
      text = large.data();
    }
    if (isConsoleJournal()) {
      g_journalLines.write(out, priority, text, static_cast<size_t>(length));
    } else {
      std::fwrite(text, 1, static_cast<size_t>(length), out);
    }
    rememberOpenLine(text, static_cast<size_t>(length));
  }
  va_end(again);
  std::fflush(out);
}

}  // namespace

FILE* getConsoleOutput() { return g_output != nullptr ? g_output : stdout; }

void consolePrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeText(ConsolePriority::Info, format, args);
  va_end(args);
}

void consoleReport(ConsolePriority priority, const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeText(priority, format, args);
  va_end(args);
}

void consoleFinishLine() {
  if (isConsoleJournal()) {
    g_journalLines.finish(getConsoleOutput());
  } else if (!g_openLine.empty()) {
    std::fputc('\n', getConsoleOutput());
  }
  g_openLine.clear();
  std::fflush(getConsoleOutput());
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
  g_journalLines = JournalLines();
}

bool isConsoleJournal() {
  if (g_journal != ConsoleJournal::System) return g_journal == ConsoleJournal::Journal;
  // Only standard output itself can be the journal's stream.
  if (g_output != nullptr) return false;
  if (g_systemJournal < 0) g_systemJournal = isStandardOutputJournal() ? 1 : 0;
  return g_systemJournal == 1;
}

void setConsoleJournal(ConsoleJournal journal) {
  g_journal = journal;
  g_journalLines = JournalLines();
}

const std::string& getConsoleOpenLine() { return g_openLine; }

bool isKeyInputTerminal() {
  if (g_keyInput == KeyInput::System) return isStandardInputTerminal();
  return g_keyInput == KeyInput::Terminal;
}

void setKeyInput(KeyInput input) { g_keyInput = input; }
