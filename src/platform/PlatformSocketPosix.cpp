#include "platform/PlatformSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ProcessSignals.h"

namespace {

// Waits for `events` on `socket`: 1 when one of them (or an error or hang-up
// the next call will report) arrived in time, 0 at the time-out, -1 when the
// wait itself failed or a stop is asked (ProcessSignals), before or during it.
int waitResult(int socket, short events, int timeoutMilliseconds) {
  pollfd entries[2] = {{socket, events, 0}, {ProcessSignals::getStopDescriptor(), POLLIN, 0}};
  int result;
  do {
    if (ProcessSignals::isStopRequested()) return -1;
    result = ::poll(entries, 2, timeoutMilliseconds);
  } while (result < 0 && errno == EINTR);
  if (ProcessSignals::isStopRequested()) return -1;
  if (result > 0) return entries[0].revents != 0 ? 1 : -1;
  return result;
}

bool waitFor(int socket, short events, int timeoutMilliseconds) {
  return waitResult(socket, events, timeoutMilliseconds) > 0;
}

bool setNonBlocking(int socket, bool nonBlocking) {
  int flags = ::fcntl(socket, F_GETFL, 0);
  if (flags < 0) return false;
  flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(socket, F_SETFL, flags) == 0;
}

// Writes the system's form of `address` and `port` into *peer; returns its size.
socklen_t fillAddress(const IpAddress& address, unsigned short port, sockaddr_storage* peer) {
  std::memset(peer, 0, sizeof *peer);
  if (address.family == IpAddress::Family::Ipv6) {
    sockaddr_in6* six = reinterpret_cast<sockaddr_in6*>(peer);
    six->sin6_family = AF_INET6;
    six->sin6_port = htons(port);
    std::memcpy(&six->sin6_addr, address.bytes, 16);
    return sizeof *six;
  }
  sockaddr_in* four = reinterpret_cast<sockaddr_in*>(peer);
  four->sin_family = AF_INET;
  four->sin_port = htons(port);
  std::memcpy(&four->sin_addr, address.bytes, 4);
  return sizeof *four;
}

}  // namespace

PlatformSocket::Handle PlatformSocket::create(IpAddress::Family family) {
  int socket = ::socket(family == IpAddress::Family::Ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  return socket < 0 ? InvalidHandle : static_cast<Handle>(socket);
}

bool PlatformSocket::connect(Handle handle, const IpAddress& address, unsigned short port,
                             int timeoutMilliseconds) {
  int socket = static_cast<int>(handle);
  sockaddr_storage peer;
  socklen_t peerSize = fillAddress(address, port, &peer);

  // A blocking connect may hang for minutes on an unanswering address, so the
  // attempt runs non-blocking and is waited for with a limit.
  if (!setNonBlocking(socket, true)) return false;
  bool connected = false;
  int result = ::connect(socket, reinterpret_cast<const sockaddr*>(&peer), peerSize);
  if (result == 0) {
    connected = true;
  } else if (errno == EINPROGRESS && waitFor(socket, POLLOUT, timeoutMilliseconds)) {
    int error = 0;
    socklen_t errorSize = sizeof error;
    connected = ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &errorSize) == 0 && error == 0;
  }
  if (!setNonBlocking(socket, false)) return false;
  return connected;
}

int PlatformSocket::receive(Handle handle, char* buffer, int size, int timeoutMilliseconds) {
  if (handle == InvalidHandle || size <= 0) return -1;
  int socket = static_cast<int>(handle);
  const int ready = waitResult(socket, POLLIN, timeoutMilliseconds);
  if (ready == 0) return TimedOut;
  if (ready < 0) return -1;
  ssize_t result;
  do {
    result = ::recv(socket, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
  } while (result < 0 && errno == EINTR);
  return result < 0 ? -1 : static_cast<int>(result);
}

int PlatformSocket::send(Handle handle, const char* data, int length, int timeoutMilliseconds) {
  if (handle == InvalidHandle || length < 0) return -1;
  int socket = static_cast<int>(handle);
  if (length == 0) return 0;
  if (!waitFor(socket, POLLOUT, timeoutMilliseconds)) return -1;
  ssize_t result;
  do {
    // MSG_DONTWAIT: after the wait, take what fits now rather than block again
    // without a limit; the caller sees a short count.
    result = ::send(socket, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (result < 0 && errno == EINTR);
  return result < 0 ? -1 : static_cast<int>(result);
}

void PlatformSocket::close(Handle handle) {
  if (handle != InvalidHandle) ::close(static_cast<int>(handle));
}
