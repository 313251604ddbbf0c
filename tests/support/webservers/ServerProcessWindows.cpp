#include "support/webservers/ServerProcess.h"

// Under Wine a Windows program can start a Linux server but gets no handle
// to stop it by; the matrix of servers runs in the Linux suite.

std::string ServerProcess::unsupportedReason() {
  return "the web servers are Linux programs, which a Windows test cannot stop";
}

bool ServerProcess::isExecutable(const std::string&) { return false; }

bool ServerProcess::runsAsRoot() { return false; }

ServerProcess::~ServerProcess() = default;

bool ServerProcess::start(const std::vector<std::string>&, const std::string&, int, bool) {
  return false;
}

void ServerProcess::stop() { pid_ = -1; }
