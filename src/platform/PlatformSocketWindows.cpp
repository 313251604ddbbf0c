#include "platform/PlatformSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "platform/ProcessSignals.h"

// Implementation notes: waits use select(), because WSAPoll does not report a
// failed connect on older Windows versions; a failed connect shows up in the
// exception set. A send runs non-blocking after the wait, so that it takes
// what fits now instead of blocking again without a limit.

namespace {

SOCKET toSocket(PlatformSocket::Handle handle) { return static_cast<SOCKET>(handle); }

enum class Wait { Read, Write, Connect };

// One select() of at most `timeoutMilliseconds` (negative: for ever); 1 when
// the wanted event arrived, 0 at the time-out, -1 on failure.
int waitOnce(SOCKET socket, Wait wait, int timeoutMilliseconds) {
  fd_set readable;
  fd_set writable;
  fd_set failed;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  if (wait == Wait::Read) FD_SET(socket, &readable);
  if (wait != Wait::Read) FD_SET(socket, &writable);
  FD_SET(socket, &failed);
  timeval limit{};
  timeval* limitOrForever = nullptr;
  if (timeoutMilliseconds >= 0) {
    limit.tv_sec = timeoutMilliseconds / 1000;
    limit.tv_usec = (timeoutMilliseconds % 1000) * 1000;
    limitOrForever = &limit;
  }
  // The first argument is ignored by Winsock.
  int result = ::select(0, &readable, &writable, &failed, limitOrForever);
  if (result <= 0) return result;
  if (wait == Wait::Connect) return FD_ISSET(socket, &writable) && !FD_ISSET(socket, &failed);
  return 1;
}

// A stop is asked from the console's handler thread, which cannot wake a
// select(): the wait runs in slices this long and looks at the flag between.
constexpr int StopSliceMilliseconds = 100;

// True when the wanted event (or an error the next call will report) arrived
// in time. For Connect, true only when the connection was made. False at once
// when a stop is asked (ProcessSignals), and within a slice during the wait.
// *timedOut (when given) tells whether the time-out ended the wait.
bool waitFor(SOCKET socket, Wait wait, int timeoutMilliseconds, bool* timedOut = nullptr) {
  if (timedOut != nullptr) *timedOut = false;
  int left = timeoutMilliseconds;
  for (;;) {
    if (ProcessSignals::isStopRequested()) return false;
    const int slice = left >= 0 && left < StopSliceMilliseconds ? left : StopSliceMilliseconds;
    const int result = waitOnce(socket, wait, slice);
    if (result != 0) return result > 0 && !ProcessSignals::isStopRequested();
    if (left >= 0) {
      left -= slice;
      if (left <= 0) {
        if (timedOut != nullptr) *timedOut = true;
        return false;
      }
    }
  }
}

bool setNonBlocking(SOCKET socket, bool nonBlocking) {
  u_long mode = nonBlocking ? 1 : 0;
  return ::ioctlsocket(socket, FIONBIO, &mode) == 0;
}

// Writes the system's form of `address` and `port` into *peer; returns its size.
int fillAddress(const IpAddress& address, unsigned short port, sockaddr_storage* peer) {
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
  SOCKET socket =
      ::socket(family == IpAddress::Family::Ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
  return socket == INVALID_SOCKET ? InvalidHandle : static_cast<Handle>(socket);
}

bool PlatformSocket::connect(Handle handle, const IpAddress& address, unsigned short port,
                             int timeoutMilliseconds) {
  SOCKET socket = toSocket(handle);
  sockaddr_storage peer;
  int peerSize = fillAddress(address, port, &peer);

  // A blocking connect may hang for a long time on an unanswering address, so
  // the attempt runs non-blocking and is waited for with a limit.
  if (!setNonBlocking(socket, true)) return false;
  bool connected = false;
  int result = ::connect(socket, reinterpret_cast<const sockaddr*>(&peer), peerSize);
  if (result == 0) {
    connected = true;
  } else if (WSAGetLastError() == WSAEWOULDBLOCK &&
             waitFor(socket, Wait::Connect, timeoutMilliseconds)) {
    int error = 0;
    int errorSize = sizeof error;
    connected = ::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                             &errorSize) == 0 &&
                error == 0;
  }
  if (!setNonBlocking(socket, false)) return false;
  return connected;
}

int PlatformSocket::receive(Handle handle, char* buffer, int size, int timeoutMilliseconds) {
  if (handle == InvalidHandle || size <= 0) return -1;
  SOCKET socket = toSocket(handle);
  bool timedOut = false;
  if (!waitFor(socket, Wait::Read, timeoutMilliseconds, &timedOut)) return timedOut ? TimedOut : -1;
  int result = ::recv(socket, buffer, size, 0);
  return result == SOCKET_ERROR ? -1 : result;
}

int PlatformSocket::send(Handle handle, const char* data, int length, int timeoutMilliseconds) {
  if (handle == InvalidHandle || length < 0) return -1;
  if (length == 0) return 0;
  SOCKET socket = toSocket(handle);
  if (!waitFor(socket, Wait::Write, timeoutMilliseconds)) return -1;
  if (!setNonBlocking(socket, true)) return -1;
  int result = ::send(socket, data, length, 0);
  bool restored = setNonBlocking(socket, false);
  if (result == SOCKET_ERROR || !restored) return -1;
  return result;
}

void PlatformSocket::close(Handle handle) {
  if (handle != InvalidHandle) ::closesocket(toSocket(handle));
}
