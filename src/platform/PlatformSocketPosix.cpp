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

// Waits for `events` on `socket`; true when one of them (or an error or hang-up
// the next call will report) arrived in time. False at once when a stop is
// asked (ProcessSignals), before or during the wait.
bool waitFor(int socket, short events, int timeoutMilliseconds) {
  pollfd entries[2] = {{socket, events, 0}, {ProcessSignals::getStopDescriptor(), POLLIN, 0}};
  int result;
  do {
    if (ProcessSignals::isStopRequested()) return false;
    result = ::poll(entries, 2, timeoutMilliseconds);
  } while (result < 0 && errno == EINTR);
  if (ProcessSignals::isStopRequested()) return false;
  return result > 0 && entries[0].revents != 0;
}

bool setNonBlocking(int socket, bool nonBlocking) {
  int flags = ::fcntl(socket, F_GETFL, 0);
  if (flags < 0) return false;
  flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(socket, F_SETFL, flags) == 0;
}

}  // namespace

PlatformSocket::Handle PlatformSocket::create() {
  int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  return socket < 0 ? InvalidHandle : static_cast<Handle>(socket);
}

bool PlatformSocket::connect(Handle handle, uint32_t address, unsigned short port,
                             int timeoutMilliseconds) {
  int socket = static_cast<int>(handle);
  sockaddr_in peer;
  std::memset(&peer, 0, sizeof peer);
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = address;

  // A blocking connect may hang for minutes on an unanswering address, so the
  // attempt runs non-blocking and is waited for with a limit.
  if (!setNonBlocking(socket, true)) return false;
  bool connected = false;
  int result = ::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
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
  if (!waitFor(socket, POLLIN, timeoutMilliseconds)) return -1;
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
