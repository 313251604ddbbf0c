/*
 * The POSIX side of NginxServer: looks for the binary, starts nginx in a forked child and ends it
 * again. start() reports success only after the port accepts a connection, and sets pid_ and
 * running_ together; stop() relies on running_ and clears both.
 */
#include "support/NginxServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/TestSocket.h"

// An empty Binary counts as not installed, without asking the file system.
bool NginxServer::isInstalled() { return *Binary != '\0' && access(Binary, X_OK) == 0; }

bool NginxServer::start() {
  port_ = pickFreePort();
  if (port_ == 0) return false;
  const std::string& s = stateDir_;
  writeConfig(root_, s);

  // Everything the child needs is made before fork: it only calls exec.
  const std::string output = s + "/nginx.out";
  const std::string prefix = s + "/";
  const std::string errorLog = s + "/error.log";
  const std::string config = s + "/nginx.conf";
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
    }
    execl(Binary, "nginx", "-p", prefix.c_str(), "-e", errorLog.c_str(), "-c", config.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }

  // Up to five seconds for nginx to listen; it may also give up at once.
  for (int attempt = 0; attempt < 500; ++attempt) {
    int status;
    // A child that has already ended is reaped here, so the failed start leaves running_ and pid_
    // untouched.
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    if (TestSocket::canConnect(port_)) {
      pid_ = pid;
      running_ = true;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  // SIGKILL cannot be ignored, so this wait ends; it collects the child so that no zombie stays
  // behind.
  waitpid(pid, nullptr, 0);
  return false;
}

void NginxServer::stop() {
  if (!running_) return;
  kill(static_cast<pid_t>(pid_), SIGTERM);
  waitpid(static_cast<pid_t>(pid_), nullptr, 0);
  pid_ = -1;
  running_ = false;
}
