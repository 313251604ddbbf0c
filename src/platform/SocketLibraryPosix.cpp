#include "platform/SocketLibrary.h"

#include <csignal>

bool SocketLibrary::initSockets() {
  // Every send already passes MSG_NOSIGNAL; ignoring the signal guards any
  // other write that might reach a closed socket.
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}
