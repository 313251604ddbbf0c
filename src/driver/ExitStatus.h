#pragma once

// The process exit codes. Without --strict-exit the program ends with
// Success on every path but a command-line error and a missing clock, as it
// always has; with it a failed run says so. The numbers have the meanings
// the LSB gives them, which systemd shows by name (1/FAILURE,
// 2/INVALIDARGUMENT, 6/NOTCONFIGURED).

class ExitStatus {
 public:
  static constexpr int Success = 0;
  // --strict-exit: the single check (frequency 0) could not fetch or read the
  // feed, or could not install a map it needed. Also the machine without a
  // high-resolution clock, which ends the process before anything is printed.
  static constexpr int Failure = 1;
  // The command line could not be read (an unknown option, a missing value).
  static constexpr int Usage = 2;
  // --strict-exit: config.xml was refused with a message, or another run
  // holds the working folder.
  static constexpr int NotConfigured = 6;
};
