/*
 * Starts a program with its output and error on two pipes, each emptied by a thread of its own,
 * while the calling thread waits for the process in steps of 10 ms. Between steps it checks the
 * time limit, the stop text and the stop condition, and terminates the process when one of them
 * holds. The texts are taken for the result after both readers have finished, with CR LF turned
 * into LF. The launcher is not used here, and the runs that need POSIX signals or file size limits
 * return a default result without starting anything.
 */
#include "support/process/ProcessRunner.h"

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

// Collects everything written to the read end of a pipe until it closes.
class PipeReader {
 public:
  explicit PipeReader(HANDLE pipe) : pipe_(pipe), thread_([this] { run(); }) {}
  ~PipeReader() {
    // The thread must be done with the handle before it is closed.
    finish();
    CloseHandle(pipe_);
  }
  // Waits for the writers to close the pipe.
  void finish() {
    if (thread_.joinable()) thread_.join();
  }
  // Returns a copy made under the lock, as the thread may still be appending.
  std::string text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  void run() {
    char buffer[4096];
    DWORD count = 0;
    // ReadFile fails once the last write end is closed and the pipe is empty, which ends the
    // thread.
    while (ReadFile(pipe_, buffer, sizeof buffer, &count, nullptr) && count > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      text_.append(buffer, count);
    }
  }

  HANDLE pipe_;
  std::mutex mutex_;
  std::string text_;
  // Declared last because members are made in this order: the thread starts at once and uses the
  // three above.
  std::thread thread_;
};

// CR LF as LF; any other CR stays.
std::string withLineFeeds(const std::string& text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only the CR right before LF goes: a CR CR LF b becomes a CR LF b.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    result += text[i];
  }
  return result;
}

// One argument quoted as CommandLineToArgvW reads it back: backslashes
// count only before a quote.
std::wstring quotedArgument(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote becomes three, two for the backslash and one for the quote;
    // before any other character the count stays as it was.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // The closing quote follows, so trailing backslashes are doubled, or the last would escape it.
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

ProcessResult run(const std::string& workingDirectory, const std::string& stopAfter,
                  int timeLimitMs, const std::string& binary,
                  const std::vector<std::string>& arguments,
                  const std::function<bool()>& stopWhen = nullptr) {
  ProcessResult result;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) return result;
  if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) return result;
  // The pipes were made inheritable for the child's sake; it needs only the write ends, so the
  // read ends are taken out again.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  // The nearest to a closed standard input: the NUL device, which is no console.
  HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  std::wstring program = std::filesystem::path(binary).wstring();
  std::wstring commandLine = L"\"" + program + L"\"";
  for (const std::string& argument : arguments) {
    commandLine += L" " + quotedArgument(std::filesystem::u8path(argument).wstring());
  }
  std::wstring folder = std::filesystem::path(workingDirectory).wstring();
  // CreateProcessW may write into the command line, hence the mutable buffer. Handle inheritance
  // must be on for the pipes to reach the child.
  BOOL started = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                                CREATE_NO_WINDOW, nullptr, folder.c_str(), &startup, &process);
  // The test process must give up its write ends, or the readers would never see the pipes close.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (!started) {
    CloseHandle(outRead);
    CloseHandle(errRead);
    return result;
  }
  CloseHandle(process.hThread);

  {
    // From here the readers own the read ends. Two threads empty both pipes at once, so the child
    // cannot block on a full one while the other is being read.
    PipeReader out(outRead);
    PipeReader err(errRead);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
    for (;;) {
      if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) break;
      bool late = std::chrono::steady_clock::now() >= deadline;
      // Line ends are converted before the search, so a stop text holding LF matches output
      // printed with CR LF.
      if (late ||
          (!stopAfter.empty() && withLineFeeds(out.text()).find(stopAfter) != std::string::npos) ||
          (stopWhen && stopWhen())) {
        TerminateProcess(process.hProcess, 1);
        // TerminateProcess returns before the process is gone, so its end is waited for.
        WaitForSingleObject(process.hProcess, INFINITE);
        result.stopped = true;
        break;
      }
    }
    // The pipes close when the process is gone.
    out.finish();
    err.finish();
    result.output = withLineFeeds(out.text());
    result.errorOutput = withLineFeeds(err.text());
  }
  DWORD exitCode = 0;
  if (!result.stopped && GetExitCodeProcess(process.hProcess, &exitCode)) {
    // Codes above the int range turn negative: 0xC0000005, an access violation, reads as
    // -1073741819.
    result.exitCode = static_cast<int>(exitCode);
  }
  CloseHandle(process.hProcess);
  return result;
}

}  // namespace

ProcessResult runProcess(const std::string& workingDirectory, const std::string& stopAfter,
                         int timeLimitMs, const std::string& binary,
                         const std::string& /*launcher*/) {
  return run(workingDirectory, stopAfter, timeLimitMs, binary, {});
}

ProcessResult runProcessWithArguments(const std::string& workingDirectory,
                                      const std::vector<std::string>& arguments,
                                      const std::string& stopAfter, int timeLimitMs) {
  return run(workingDirectory, stopAfter, timeLimitMs, KORVEL_BINARY, arguments);
}

ProcessResult runBinaryWithArguments(const std::string& workingDirectory, const std::string& binary,
                                     const std::vector<std::string>& arguments, int timeLimitMs) {
  return run(workingDirectory, "", timeLimitMs, binary, arguments);
}

ProcessResult runProcessUntil(const std::string& workingDirectory,
                              const std::function<bool()>& stopWhen, int timeLimitMs) {
  return run(workingDirectory, "", timeLimitMs, KORVEL_BINARY, {}, stopWhen);
}

ProcessResult runProcessWithFileSizeLimit(const std::string&, long long, int) {
  return ProcessResult();
}

ProcessResult runProcessSignalling(const std::string&, const std::vector<std::string>&,
                                   const std::function<int(const std::string&)>&, int) {
  return ProcessResult();
}
