/*
 * Implements the loopback socket calls with BSD sockets. A Handle carries the file descriptor, and
 * a failed creation or accept comes back as Invalid. Callers own the handles they get and release
 * them through close(); errno is not passed on.
 */
#include "support/servers/TestSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {
int fd(TestSocket::Handle socket) { return static_cast<int>(socket); }
}  // namespace

TestSocket::Handle TestSocket::bindLoopback(unsigned short* port, int backlog, bool ipv6) {
  int socket = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  if (socket < 0) return Invalid;
  int yes = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // Zeroed storage leaves the port at 0, which asks the system for a free one; getsockname below
  // reads back the port it chose.
  sockaddr_storage address{};
  socklen_t size;
  if (ipv6) {
    sockaddr_in6* six = reinterpret_cast<sockaddr_in6*>(&address);
    six->sin6_family = AF_INET6;
    six->sin6_addr = in6addr_loopback;
    size = sizeof *six;
  } else {
    sockaddr_in* four = reinterpret_cast<sockaddr_in*>(&address);
    four->sin_family = AF_INET;
    four->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    size = sizeof *four;
  }
  // The order matters: bind, then listen unless the backlog is negative, then ask for the port.
  // The first failure skips the rest and closes the socket.
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      (backlog >= 0 && ::listen(socket, backlog) != 0) ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(socket);
    return Invalid;
  }
  // The port sits at the same place in both address forms.
  *port = ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  return socket;
}

bool TestSocket::waitReadable(Handle socket, int milliseconds) {
  pollfd entry{fd(socket), POLLIN, 0};
  int result;
  // A signal can interrupt poll; the wait then starts again with the full time.
  do {
    result = ::poll(&entry, 1, milliseconds);
  } while (result < 0 && errno == EINTR);
  // A hang-up or socket error also counts as readable, so the caller's next receive reports it.
  return result > 0;
}

TestSocket::Handle TestSocket::accept(Handle listener) {
  int socket = ::accept(fd(listener), nullptr, nullptr);
  return socket < 0 ? Invalid : socket;
}

long TestSocket::receive(Handle socket, char* buffer, size_t size) {
  return static_cast<long>(::recv(fd(socket), buffer, size, 0));
}

long TestSocket::send(Handle socket, const char* data, size_t length) {
  // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE and by
  // default end the whole test process.
  return static_cast<long>(::send(fd(socket), data, length, MSG_NOSIGNAL));
}

void TestSocket::setSendTimeout(Handle socket, int milliseconds) {
  // Splits into seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
  timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
  ::setsockopt(fd(socket), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

void TestSocket::setResetOnClose(Handle socket) {
  // Lingering switched on with a time of zero makes close drop unsent data and send a reset.
  linger abortive{1, 0};
  ::setsockopt(fd(socket), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}

void TestSocket::close(Handle socket) {
  // Accepts Invalid, so a handle that was never opened can be passed.
  if (socket != Invalid) ::close(fd(socket));
}

bool TestSocket::canConnect(int port, bool ipv6) {
  int socket = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  if (socket < 0) return false;
  sockaddr_storage address{};
  socklen_t size;
  if (ipv6) {
    sockaddr_in6* six = reinterpret_cast<sockaddr_in6*>(&address);
    six->sin6_family = AF_INET6;
    six->sin6_addr = in6addr_loopback;
    six->sin6_port = htons(static_cast<uint16_t>(port));
    size = sizeof *six;
  } else {
    sockaddr_in* four = reinterpret_cast<sockaddr_in*>(&address);
    four->sin_family = AF_INET;
    four->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    four->sin_port = htons(static_cast<uint16_t>(port));
    size = sizeof *four;
  }
  // A blocking connect; the probe connection is closed at once, but a listener will still see it
  // arrive.
  bool connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), size) == 0;
  ::close(socket);
  return connected;
}
