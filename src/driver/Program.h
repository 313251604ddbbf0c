#pragma once

// The whole program: the command line, start-up, the configuration, the
// banner and the loop.

class Program {
 public:
  // Returns the process exit code (see ExitStatus). Without --strict-exit it
  // is 0 on every path once the command line is read, configuration errors
  // included, as with no argument at all; a command line that cannot be read
  // gives 2. A platform without a high-resolution clock ends the process with
  // 1 before anything is printed. `argv` holds `argc` arguments, the
  // program's name first.
  static int run(int argc = 0, const char* const* argv = nullptr);
};
