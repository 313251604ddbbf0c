/*
 * Runs nginx as a direct child through process_.
 */
#include "support/webservers/NginxServer.h"

#include <unistd.h>

bool NginxServer::isInstalled() { return *Binary != '\0' && access(Binary, X_OK) == 0; }

bool NginxServer::start() {
  port_ = pickFreePort();
  if (port_ == 0) return false;
  const std::string& s = stateDir_;
  writeConfig(root_, s);
  // -e names the error log for the time before nginx.conf is read, so early failures reach
  // errorLog() too.
  running_ =
      process_.start({Binary, "-p", s + "/", "-e", s + "/error.log", "-c", s + "/nginx.conf"},
                     s + "/nginx.out", port_);
  return running_;
}

void NginxServer::stop() {
  process_.stop();
  running_ = false;
}
