/*
 * Formats messages, writes them to one stream either plainly or through the journal's line writer,
 * and flushes after each. print and report both go through reportArguments, which also remembers
 * the line still open. finishLine uses that memory to tell whether a newline is owed; in journal
 * mode the line writer settles it instead.
 */
#include "platform/Console.h"

#include <algorithm>
#include <cstdarg>
#include <vector>

#include "platform/JournalLines.h"

// The key wait and the terminal queries are in ConsolePosix.cpp or
// ConsoleWindows.cpp.

namespace {

// Longer than any terminal is wide: a line beyond it is never redrawn.
constexpr size_t OpenLineLimit = 4097;

}  // namespace

Console& Console::getStandard() {
  static Console standard(stdout);
  return standard;
}

Console::Console(FILE* output, ConsoleJournal journal, KeyInput keyInput)
    : output_(output), journal_(journal), keyInput_(keyInput) {}

void Console::rememberOpenLine(const char* text, size_t length) {
  // Walks back to just after the last line end: for "ab\ncd" start becomes 3, so the old open line
  // is dropped and "cd" is kept. Without a line end start reaches 0 and the text continues the
  // open line.
  size_t start = length;
  while (start > 0 && text[start - 1] != '\n' && text[start - 1] != '\r') --start;
  if (start > 0) openLine_.clear();
  const size_t room = OpenLineLimit - openLine_.size();
  openLine_.append(text + start, std::min(length - start, room));
}

void Console::reportArguments(ConsolePriority priority, const char* format, va_list args) {
  va_list again;
  // The first vsnprintf uses up args, so the second pass for a long text needs a copy taken
  // beforehand.
  va_copy(again, args);
  char small[1024];
  const int length = std::vsnprintf(small, sizeof small, format, args);
  if (length >= 0) {
    const char* text = small;
    std::vector<char> large;
    // vsnprintf returns the full length without the NUL, even when it cut the text: 1023 still
    // fits the array, 1024 needs the second pass.
    if (static_cast<size_t>(length) >= sizeof small) {
      large.resize(static_cast<size_t>(length) + 1);
      std::vsnprintf(large.data(), large.size(), format, again);
      text = large.data();
    }
    if (isJournal()) {
      journalLines_.write(output_, priority, text, static_cast<size_t>(length));
    } else {
      std::fwrite(text, 1, static_cast<size_t>(length), output_);
    }
    rememberOpenLine(text, static_cast<size_t>(length));
  }
  va_end(again);
  std::fflush(output_);
}

void Console::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  reportArguments(ConsolePriority::Info, format, args);
  va_end(args);
}

void Console::report(ConsolePriority priority, const char* format, ...) {
  va_list args;
  va_start(args, format);
  reportArguments(priority, format, args);
  va_end(args);
}

void Console::finishLine() {
  if (isJournal()) {
    journalLines_.finish(output_);
  } else if (!openLine_.empty()) {
    std::fputc('\n', output_);
  }
  openLine_.clear();
  std::fflush(output_);
}

bool Console::isJournal() {
  if (journal_ != ConsoleJournal::System) return journal_ == ConsoleJournal::Journal;
  // Only standard output itself can be the journal's stream.
  if (output_ != stdout) return false;
  // -1 stands for not asked yet, so the system is queried once and the answer kept.
  if (systemJournal_ < 0) systemJournal_ = isStandardOutputJournal() ? 1 : 0;
  return systemJournal_ == 1;
}

bool Console::isKeyInputTerminal() const {
  if (keyInput_ == KeyInput::System) return isStandardInputTerminal();
  return keyInput_ == KeyInput::Terminal;
}

void Console::waitForKey() {
  print("Press any key to continue...\n");
  if (!isStandardInputTerminal()) return;
  readKey();
}

void consoleError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fflush(stderr);
}
