#pragma once

// The whole program: start-up, the configuration, the banner and the loop.

class Program {
 public:
  // Returns the process exit code: 0 on every path, configuration errors
  // included. A platform without a high-resolution clock ends the process
  // with 1 before anything is printed.
  static int run();
};
