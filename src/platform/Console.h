#pragma once

// Console input and output of the tool.
//
// Every message of a run goes to one Console, which flushes at once, so an
// operator following a log file or a service journal sees a line as soon as
// it is printed, even a half line such as a check's opening. The program
// prints to the standard console (standard output, as the system says it
// is); a class that prints takes the console it prints to, so a test hands in
// one of its own on a file instead of redirecting the process's output.

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/JournalLines.h"

// Whether console output is the systemd journal's stream: System asks the
// system (see Console::isStandardOutputJournal).
enum class ConsoleJournal { System, Journal, NotJournal };

// Whether a key press can be read from standard input: System asks the system.
enum class KeyInput { System, Terminal, NoTerminal };

class Console {
 public:
  // Standard output, with the journal and the key input as the system says.
  // Lives as long as the process.
  static Console& getStandard();

  // Output to `output` (not owned; it must outlive the console). A console
  // on any stream but standard output is never the journal under System.
  explicit Console(FILE* output, ConsoleJournal journal = ConsoleJournal::System,
                   KeyInput keyInput = KeyInput::System);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // printf-style output; flushed before returning.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // print at `priority`: where the output is the systemd journal, the line
  // this text is part of is filed at the most severe priority of its pieces
  // (see JournalLines); elsewhere it is exactly print. print itself prints at
  // ConsolePriority::Info.
  void report(ConsolePriority priority, const char* format, ...)
      __attribute__((format(printf, 3, 4)));

  // report with the arguments of a variadic caller.
  void reportArguments(ConsolePriority priority, const char* format, va_list args);

  // Ends a line that was begun and not ended, so that nothing is left half
  // written at exit; nothing when the last output ended its line.
  void finishLine();

  // True when the output is the systemd journal's stream (or the console
  // was made with ConsoleJournal::Journal).
  bool isJournal();

  // What print wrote since the last line end or carriage return, as it was
  // written: the start of the line a redraw in place writes again. Empty
  // after a line end; only its first 4097 bytes are kept.
  const std::string& getOpenLine() const { return openLine_; }

  // True when the output goes to a terminal or a Windows console, where a
  // line can be redrawn in place; false for a file, a pipe or the null device.
  bool isTerminal() const { return isTerminalStream(output_); }

  // Columns of the terminal or console the output goes to; 0 when unknown.
  unsigned getWidth() const { return getStreamWidth(output_); }

  // True when a key press can be read from standard input.
  bool isKeyInputTerminal() const;

  // Prints "Press any key to continue...\n", then waits for one key press
  // read without echo and without Enter. Returns at once when standard input
  // is no terminal (isStandardInputTerminal), whatever the console was told
  // of its key input. The key is discarded.
  void waitForKey();

  // The system's own answers, one implementation per platform.
  // Standard input is a terminal, or a Windows console (the NUL device and
  // pipes are not).
  static bool isStandardInputTerminal();
  // JOURNAL_STREAM holds "DEVICE:INODE" of standard output (never on Windows).
  static bool isStandardOutputJournal();
  static bool isTerminalStream(FILE* stream);
  static unsigned getStreamWidth(FILE* stream);

 private:
  void rememberOpenLine(const char* text, size_t length);
  // Reads one key from standard input, without echo and without Enter.
  static void readKey();

  FILE* output_;
  ConsoleJournal journal_;
  KeyInput keyInput_;
  // Known once asked: standard output stays what it was at the start.
  int systemJournal_ = -1;
  JournalLines journalLines_;
  std::string openLine_;
};

// printf-style output to standard error, flushed: only for a command line
// that cannot be read, which GNU programs report there.
void consoleError(const char* format, ...) __attribute__((format(printf, 1, 2)));
