/*
 * Runs nginx as a child process for as long as the object lives. The constructor calls start() up
 * to five times; each try picks a port, writes a fresh nginx.conf, forks and polls until the port
 * accepts a connection. Only a successful try sets pid_, which stop() then uses to end the child.
 * The logs are plain files in stateDir_, read anew on each call.
 */
#include "support/NginxServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/TempDir.h"

namespace {

// A port that was free a moment ago. nginx cannot be told to bind port 0 and
// report it, so a start that loses the port to someone else is retried.
int pickFreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  // The address still has port 0, which makes the kernel choose a free port; getsockname then
  // tells which one. If either call fails the result stays 0, which start() takes as a failure.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

bool canConnect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

}  // namespace

bool NginxServer::isInstalled() { return access(Binary, X_OK) == 0; }

NginxServer::NginxServer(const std::string& root, const std::string& stateDir)
    : root_(root), stateDir_(stateDir) {
  // The body is empty because start() does its work in the condition; the first success ends the
  // loop. After five failures pid_ is still -1.
  for (int attempt = 0; attempt < 5 && !start(); ++attempt) {
  }
}

NginxServer::~NginxServer() { stop(); }

std::string NginxServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string NginxServer::accessLog() const { return readFile(stateDir_ + "/access.log"); }

std::string NginxServer::errorLog() const { return readFile(stateDir_ + "/error.log"); }

bool NginxServer::start() {
  port_ = pickFreePort();
  if (port_ == 0) return false;
  const std::string& s = stateDir_;
  for (const char* folder : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    std::filesystem::create_directories(s + "/" + folder);
  }
  // With "daemon off" and "master_process off" nginx stays in the forked process itself, so the
  // pid from fork is the one to watch and to signal.
  writeFile(s + "/nginx.conf",
            "daemon off;\n"
            "master_process off;\n"
            "pid " +
                s +
                "/nginx.pid;\n"
                "error_log " +
                s +
                "/error.log info;\n"
                "events { worker_connections 64; }\n"
                "http {\n"
                "  access_log " +
                s +
                "/access.log;\n"
                "  client_body_temp_path " +
                s +
                "/client_body;\n"
                "  proxy_temp_path " +
                s +
                "/proxy;\n"
                "  fastcgi_temp_path " +
                s +
                "/fastcgi;\n"
                "  uwsgi_temp_path " +
                s +
                "/uwsgi;\n"
                "  scgi_temp_path " +
                s +
                "/scgi;\n"
                "  types { application/xml xml; }\n"
                "  default_type application/octet-stream;\n"
                "  server {\n"
                "    listen 127.0.0.1:" +
                std::to_string(port_) +
                ";\n"
                "    root " +
                root_ +
                ";\n"
                "  }\n"
                "}\n");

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
    // Reached only when execl fails. _exit skips the exit handlers and the unflushed output copied
    // from the parent, and the parent sees the child end at its next waitpid.
    _exit(127);
  }

  // Up to five seconds for nginx to listen; it may also give up at once.
  for (int attempt = 0; attempt < 500; ++attempt) {
    int status;
    // WNOHANG returns 0 while the child runs and its pid once it has ended, which also reaps it.
    // If nginx lost the port to another program and quit, the constructor tries again with a new
    // one.
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    if (canConnect(port_)) {
      pid_ = pid;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

void NginxServer::stop() {
  // Makes a second call harmless, and keeps -1 away from kill, where it would mean every process
  // this user may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}
