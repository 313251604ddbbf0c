#include "support/webservers/ServerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/servers/TestSocket.h"

namespace {

// True when `pid` has exited (and is reaped).
bool hasExited(pid_t pid) {
  int status;
  return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

std::string ServerProcess::unsupportedReason() { return std::string(); }

bool ServerProcess::isExecutable(const std::string& path) {
  return access(path.c_str(), X_OK) == 0;
}

bool ServerProcess::runsAsRoot() { return geteuid() == 0; }

ServerProcess::~ServerProcess() { stop(); }

bool ServerProcess::start(const std::vector<std::string>& arguments, const std::string& outputFile,
                          int port, bool ipv6) {
  stop();
  if (arguments.empty()) return false;
  // Everything the child needs is made before fork: it only calls exec.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const std::string marker = "KORVEL_TEST_SERVER=";
  std::vector<std::string> variables = {marker + outputFile};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::string(*variable).compare(0, marker.size(), marker) != 0) {
      variables.push_back(*variable);
    }
  }
  std::vector<char*> envp;
  for (const std::string& variable : variables) envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // A group of its own, so that stop() reaches the workers it forks; and
    // gone with the test process if that dies before it can stop it.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(126);
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, STDIN_FILENO);
    int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  setpgid(pid, pid);
  pid_ = pid;

  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (hasExited(pid)) {
      // What it forked before it gave up goes with it.
      kill(-pid, SIGKILL);
      pid_ = -1;
      return false;
    }
    if (TestSocket::canConnect(port, ipv6)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop();
  return false;
}

void ServerProcess::stop() {
  if (pid_ <= 0) return;
  const pid_t pid = static_cast<pid_t>(pid_);
  pid_ = -1;
  kill(-pid, SIGTERM);
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (hasExited(pid)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Whatever is left of the group (the leader included) goes now; then the
  // leader is reaped.
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}
