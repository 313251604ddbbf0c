/*
 * Forks and execs a program with its standard output and error on two pipes, and gathers both in
 * one poll loop. The public functions differ only in which options they pass to run(): a text or
 * condition that kills the process, a file size limit, arguments, or a callback that picks
 * signals. The loop ends when both pipes reach their end or when the process is killed, and only
 * then is the child reaped and its exit code taken.
 */
#include "support/process/ProcessRunner.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <vector>

namespace {

// `fileSizeLimit` 0: no limit. A `launcher` runs the binary as its argument.
ProcessResult run(const std::string& workingDirectory, const std::string& stopAfter,
                  int timeLimitMs, const std::string& binary, const std::string& launcher,
                  long long fileSizeLimit, const std::vector<std::string>& arguments = {},
                  const std::function<bool()>& stopWhen = nullptr,
                  const std::function<int(const std::string&)>& signalFor = nullptr) {
  // The argument vector is made before fork: the child only execs.
  std::vector<char*> argv;
  if (!launcher.empty()) argv.push_back(const_cast<char*>(launcher.c_str()));
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  ProcessResult result;
  int outPipe[2];
  int errPipe[2];
  if (pipe(outPipe) != 0) return result;
  if (pipe(errPipe) != 0) return result;

  pid_t child = fork();
  if (child == 0) {
    close(STDIN_FILENO);
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    close(outPipe[0]);
    close(outPipe[1]);
    close(errPipe[0]);
    close(errPipe[1]);
    // A child that cannot be set up leaves with 126 (folder), 125 (limit) or 127 (exec), which the
    // caller sees as a normal exit code. _exit keeps it from running the test process's exit
    // handlers and flushing its copied buffers.
    if (chdir(workingDirectory.c_str()) != 0) _exit(126);
    if (fileSizeLimit > 0) {
      // Both the ignored signal and the limit survive exec, so they hold for the program.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    // execv does not search PATH, and a relative path is resolved after the chdir above, so from
    // the working directory.
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent must drop its own write ends: while one is open, read never reports the end of the
  // pipe and the loop would run into the time limit.
  close(outPipe[1]);
  close(errPipe[1]);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
  bool outOpen = true;
  bool errOpen = true;
  while (outOpen || errOpen) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    // The whole standard output is searched each round, so a text split over two reads is still
    // found. Standard error is not searched. A process whose pipes both end before this check
    // counts as having exited by itself.
    if (left <= 0 || (!stopAfter.empty() && result.output.find(stopAfter) != std::string::npos) ||
        (stopWhen && stopWhen())) {
      kill(child, SIGKILL);
      result.stopped = true;
      break;
    }
    // poll skips an entry whose descriptor is -1, so a finished pipe does not wake it again and
    // again.
    pollfd fds[2] = {{outOpen ? outPipe[0] : -1, POLLIN, 0},
                     {errOpen ? errPipe[0] : -1, POLLIN, 0}};
    // stopWhen has no event to wait for, so it is asked again after at most 10 ms; with 4 ms left
    // the wait is 4.
    const int wait = stopWhen ? static_cast<int>(left < 10 ? left : 10) : static_cast<int>(left);
    // An interrupted poll goes back to the top, where the time left is worked out anew.
    if (poll(fds, 2, wait) < 0) continue;
    // Appends what one pipe has ready; its end of file closes it.
    auto drain = [](const pollfd& entry, bool* open, std::string* text) {
      // POLLHUP may come without POLLIN once the writers are gone; the read then gives 0 and marks
      // the pipe closed.
      if (!*open || (entry.revents & (POLLIN | POLLHUP)) == 0) return;
      char buffer[4096];
      ssize_t n = read(entry.fd, buffer, sizeof buffer);
      if (n > 0) {
        text->append(buffer, static_cast<size_t>(n));
      } else {
        *open = false;
      }
    };
    const size_t before = result.output.size();
    drain(fds[0], &outOpen, &result.output);
    drain(fds[1], &errOpen, &result.errorOutput);
    // Only growth of standard output asks for a signal; a wake-up for standard error alone does
    // not.
    if (signalFor && result.output.size() != before) {
      const int number = signalFor(result.output);
      if (number != 0) kill(child, number);
    }
  }
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A process ended by a signal has no exit status, so the code stays -1.
  if (!result.stopped && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace

ProcessResult runProcess(const std::string& workingDirectory, const std::string& stopAfter,
                         int timeLimitMs, const std::string& binary, const std::string& launcher) {
  return run(workingDirectory, stopAfter, timeLimitMs, binary, launcher, 0);
}

ProcessResult runProcessWithFileSizeLimit(const std::string& workingDirectory, long long bytes,
                                          int timeLimitMs) {
  return run(workingDirectory, "", timeLimitMs, KORVEL_BINARY, "", bytes);
}

ProcessResult runProcessWithArguments(const std::string& workingDirectory,
                                      const std::vector<std::string>& arguments,
                                      const std::string& stopAfter, int timeLimitMs) {
  return run(workingDirectory, stopAfter, timeLimitMs, KORVEL_BINARY, "", 0, arguments);
}

ProcessResult runBinaryWithArguments(const std::string& workingDirectory, const std::string& binary,
                                     const std::vector<std::string>& arguments, int timeLimitMs) {
  return run(workingDirectory, "", timeLimitMs, binary, "", 0, arguments);
}

ProcessResult runProcessUntil(const std::string& workingDirectory,
                              const std::function<bool()>& stopWhen, int timeLimitMs) {
  return run(workingDirectory, "", timeLimitMs, KORVEL_BINARY, "", 0, {}, stopWhen);
}

ProcessResult runProcessSignalling(const std::string& workingDirectory,
                                   const std::vector<std::string>& arguments,
                                   const std::function<int(const std::string&)>& signalFor,
                                   int timeLimitMs) {
  // With no stop text and no stop condition, only the time limit makes the runner kill this
  // process.
  return run(workingDirectory, "", timeLimitMs, KORVEL_BINARY, "", 0, arguments, nullptr,
             signalFor);
}
