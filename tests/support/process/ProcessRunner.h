#pragma once

// Runs the real korvel-tessaly binary in a folder, with standard input closed,
// and collects what it prints. On Windows the console's text mode ends lines
// with CR LF; the runner there gives them as LF, as a POSIX build prints them.

#include <functional>
#include <string>
#include <vector>

struct ProcessResult {
  std::string output;       // standard output
  std::string errorOutput;  // standard error
  int exitCode = -1;        // -1 when it did not exit by itself
  bool stopped = false;     // true when the runner ended it (stopAfter or time limit)
};

// Starts `binary` in `workingDirectory`. When `stopAfter` is not empty, the
// process is killed as soon as its output contains that text (a polling tool
// never exits by itself). Every run is bounded by `timeLimitMs`. A `launcher`
// (POSIX only, such as wine64) runs the binary as its one argument; its output
// is kept exactly as printed.
ProcessResult runProcess(const std::string& workingDirectory, const std::string& stopAfter = "",
                         int timeLimitMs = 60000, const std::string& binary = KORVEL_BINARY,
                         const std::string& launcher = "");

// Runs the binary as runProcess does, with `arguments` after its name.
ProcessResult runProcessWithArguments(const std::string& workingDirectory,
                                      const std::vector<std::string>& arguments,
                                      const std::string& stopAfter = "", int timeLimitMs = 60000);

// Runs `binary` (another program of the build, such as korvel-tessaly-feed)
// as runProcess does, with `arguments` after its name.
ProcessResult runBinaryWithArguments(const std::string& workingDirectory, const std::string& binary,
                                     const std::vector<std::string>& arguments,
                                     int timeLimitMs = 60000);

// POSIX only. Runs the binary as runProcess does, with every file it
// writes limited to `bytes` (RLIMIT_FSIZE) and SIGXFSZ ignored, so that a write past the
// limit fails with EFBIG as on a full disk. Where there is no such limit, the process is
// not started and the result has exit code -1.
ProcessResult runProcessWithFileSizeLimit(const std::string& workingDirectory, long long bytes,
                                          int timeLimitMs = 60000);

// Runs the binary as runProcess does and kills it as soon as `stopWhen`,
// asked about every 10 ms, is true: a run killed at a moment of the test's
// choosing.
ProcessResult runProcessUntil(const std::string& workingDirectory,
                              const std::function<bool()>& stopWhen, int timeLimitMs = 60000);

// POSIX only. Runs the binary as runProcessWithArguments does and asks
// `signalFor` after every piece of output, with all the output so far, which
// signal to send now (0: none); the run then goes on until the process exits
// by itself (or the time limit kills it). On Windows the process is not
// started and the result has exit code -1.
ProcessResult runProcessSignalling(const std::string& workingDirectory,
                                   const std::vector<std::string>& arguments,
                                   const std::function<int(const std::string& output)>& signalFor,
                                   int timeLimitMs = 60000);
