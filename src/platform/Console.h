#pragma once

// Console input and output of the tool.
//
// Every message of a run goes to standard output through consolePrint, which
// flushes at once, so an operator following a log file or a service journal
// sees a line as soon as it is printed, even a half line such as a check's
// opening.

#include <cstdio>
#include <string>

#include "platform/JournalLines.h"

// printf-style output to the console; flushed before returning.
void consolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// consolePrint at `priority`: where console output is the systemd journal,
// the line this text is part of is filed at the most severe priority of its
// pieces (see JournalLines); elsewhere it is exactly consolePrint.
// consolePrint itself prints at ConsolePriority::Info.
void consoleReport(ConsolePriority priority, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Ends a line that was begun and not ended, so that nothing is left half
// written at exit; nothing when the last output ended its line.
void consoleFinishLine();

// True when console output is standard output and standard output is the
// systemd journal's stream (JOURNAL_STREAM names its device and inode), or
// when a test said so with setConsoleJournal.
bool isConsoleJournal();

// For tests: Journal or NotJournal is what isConsoleJournal answers from now
// on; System asks the system. Drops a line held back.
enum class ConsoleJournal { System, Journal, NotJournal };
void setConsoleJournal(ConsoleJournal journal);

// The system's own answer: JOURNAL_STREAM holds "DEVICE:INODE" of standard
// output (never on Windows).
bool isStandardOutputJournal();

// printf-style output to standard error, flushed: only for a command line
// that cannot be read, which GNU programs report there.
void consoleError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Redirects console output to `stream` (null: back to standard output). For
// tests; not owned.
void setConsoleOutput(FILE* stream);

// The stream console output goes to now.
FILE* getConsoleOutput();

// What consolePrint wrote since the last line end or carriage return, as it
// was written: the start of the line a redraw in place writes again. Empty
// after a line end; only its first 4097 bytes are kept.
const std::string& getConsoleOpenLine();

// True when console output goes to a terminal or a Windows console, where a
// line can be redrawn in place; false for a file, a pipe or the null device.
bool isConsoleTerminal();

// Columns of the terminal or console that output goes to; 0 when unknown.
unsigned getConsoleWidth();

// Whether standard input is a terminal (on Windows a console), from which a
// key press can be read.
enum class KeyInput { System, Terminal, NoTerminal };

// True when a key press can be read from standard input: what the system says
// unless a test set an answer with setKeyInput.
bool isKeyInputTerminal();

// For tests: Terminal or NoTerminal is what isKeyInputTerminal answers from
// now on; System asks the system again.
void setKeyInput(KeyInput input);

// The system's own answer, whatever setKeyInput said: standard input is a
// terminal, or a Windows console (the NUL device and pipes are not).
bool isStandardInputTerminal();

// Prints "Press any key to continue...\n", then waits for one key press read
// without echo and without Enter. Returns at once when standard input is not a
// terminal or a Windows console (a service, a pipe, a closed input). The key
// is discarded.
void waitForKey();
