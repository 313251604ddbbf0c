#pragma once

// Console input and output of the tool.
//
// Every message of a run goes to standard output through consolePrint, which
// flushes at once, so an operator following a log file or a service journal
// sees a line as soon as it is printed, even a half line such as a check's
// opening.

#include <cstdio>

// printf-style output to the console; flushed before returning.
void consolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf-style output to standard error, flushed: only for a command line
// that cannot be read, which GNU programs report there.
void consoleError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Redirects console output to `stream` (null: back to standard output). For
// tests; not owned.
void setConsoleOutput(FILE* stream);

// Prints "Press any key to continue...\n", then waits for one key press read
// without echo and without Enter. Returns at once when standard input is not a
// terminal or a Windows console (a service, a pipe, a closed input). The key
// is discarded.
void waitForKey();
