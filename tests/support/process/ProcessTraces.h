#pragma once

// What a piece of code may leave behind in the test process: child processes
// and open files or handles. Counted before and after to show it left none.

// Child processes of this process that still exist (zombies included).
int countChildProcesses();

// Open file descriptors (POSIX) or handles (Windows) of this process.
int countOpenHandles();
