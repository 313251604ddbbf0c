/*
 * Implements the same calls over Winsock, translating its types and error values to those the
 * header promises. Winsock must already have been started in the process with WSAStartup, since
 * these functions do not do it. Handles are closed with closesocket, because a SOCKET is not a C
 * runtime file descriptor.
 */
#include "support/servers/TestSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace {
SOCKET sock(TestSocket::Handle socket) { return static_cast<SOCKET>(socket); }
}  // namespace

TestSocket::Handle TestSocket::bindLoopback(unsigned short* port, int backlog, bool ipv6) {
  SOCKET socket = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET) return Invalid;
  // All zero, so bind sees port 0 and picks a free port, which getsockname then reports.
  sockaddr_storage address{};
  int size;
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
  // Evaluated left to right and stopped at the first failure; a negative backlog skips listen,
  // leaving the socket bound only.
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      (backlog >= 0 && ::listen(socket, backlog) != 0) ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::closesocket(socket);
    return Invalid;
  }
  // The port sits at the same place in both address forms.
  *port = ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  return static_cast<Handle>(socket);
}

bool TestSocket::waitReadable(Handle socket, int milliseconds) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(sock(socket), &readable);
  // select wants seconds and microseconds: 10000 ms becomes 10 s and 0 us.
  timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
  // Winsock ignores the first argument. A timeout gives 0 and an error gives -1, so both come out
  // as false.
  return ::select(0, &readable, nullptr, nullptr, &limit) > 0;
}

TestSocket::Handle TestSocket::accept(Handle listener) {
  SOCKET socket = ::accept(sock(listener), nullptr, nullptr);
  // INVALID_SOCKET is an unsigned value, so it is mapped to Invalid explicitly.
  return socket == INVALID_SOCKET ? Invalid : static_cast<Handle>(socket);
}

long TestSocket::receive(Handle socket, char* buffer, size_t size) {
  // Winsock takes an int length. Its SOCKET_ERROR is -1, which meets the promise of a negative
  // result on failure.
  return ::recv(sock(socket), buffer, static_cast<int>(size), 0);
}

long TestSocket::send(Handle socket, const char* data, size_t length) {
  // Windows has no SIGPIPE, so no flag is needed: a broken connection simply returns SOCKET_ERROR.
  return ::send(sock(socket), data, static_cast<int>(length), 0);
}

void TestSocket::setSendTimeout(Handle socket, int milliseconds) {
  // Winsock reads this option as a DWORD of milliseconds, not as the timeval that BSD sockets
  // take.
  DWORD limit = static_cast<DWORD>(milliseconds);
  ::setsockopt(sock(socket), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit),
               sizeof limit);
}

void TestSocket::setResetOnClose(Handle socket) {
  // On with zero seconds: closesocket then discards unsent data and resets the connection.
  linger abortive{1, 0};
  ::setsockopt(sock(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive),
               sizeof abortive);
}

void TestSocket::close(Handle socket) {
  // Invalid is skipped, so closing a handle that was never opened does nothing.
  if (socket != Invalid) ::closesocket(sock(socket));
}

bool TestSocket::canConnect(int port, bool ipv6) {
  SOCKET socket = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET) return false;
  sockaddr_storage address{};
  int size;
  if (ipv6) {
    sockaddr_in6* six = reinterpret_cast<sockaddr_in6*>(&address);
    six->sin6_family = AF_INET6;
    six->sin6_addr = in6addr_loopback;
    six->sin6_port = htons(static_cast<u_short>(port));
    size = sizeof *six;
  } else {
    sockaddr_in* four = reinterpret_cast<sockaddr_in*>(&address);
    four->sin_family = AF_INET;
    four->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    four->sin_port = htons(static_cast<u_short>(port));
    size = sizeof *four;
  }
  // True as soon as the connection is established; nothing is sent over it before it is closed.
  bool connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), size) == 0;
  ::closesocket(socket);
  return connected;
}
