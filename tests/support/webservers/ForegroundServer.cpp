/*
 * Shares the start, address and diagnostics logic of servers that run as one child process.
 * start() picks a port, lets the subclass's prepare() build the command for it, and hands both to
 * process_; url() then uses the port and address family of the last attempt.
 */
#include "support/webservers/ForegroundServer.h"

#include <filesystem>

#include "support/files/TempDir.h"
#include "support/webservers/NginxServer.h"

ForegroundServer::ForegroundServer(const std::string& root, const std::string& stateDir)
    : root_(root), stateDir_(stateDir) {}

bool ForegroundServer::start(bool ipv6) {
  ipv6_ = ipv6;
  // Most of these programs cannot bind port 0 and report it: a port that was
  // free a moment ago may be taken by the time they bind it.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = pickFreePort();
    // Finding no port also uses up one of the five attempts.
    if (port_ == 0) continue;
    std::vector<std::string> command = prepare(port_);
    if (process_.start(command, stateDir_ + "/console.out", port_, ipv6_)) return true;
  }
  return false;
}

std::string ForegroundServer::missingProgram(const std::string& program,
                                             const std::string& package) {
  std::string unsupported = ServerProcess::unsupportedReason();
  // An unsupported platform is reported before the program is looked for.
  if (!unsupported.empty()) return unsupported;
  if (!ServerProcess::isExecutable(program)) {
    return program + " is not installed (Debian package " + package + ")";
  }
  return std::string();
}

std::string ForegroundServer::url(const std::string& path) const {
  return std::string(ipv6_ ? "http://[::1]:" : "http://127.0.0.1:") + std::to_string(port_) + path;
}

std::string ForegroundServer::diagnostics() const {
  std::string text = "console:\n" + readFile(stateDir_ + "/console.out");
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty listing instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(stateDir_, error)) {
    if (entry.path().extension() == ".log") {
      text += entry.path().filename().string() + ":\n" + readFile(entry.path().string());
    }
  }
  return text;
}
