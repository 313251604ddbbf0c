/*
 * Loopback TCP sockets for tests, on Winsock. Callers hold opaque handles, which sock() turns back
 * into a SOCKET for each system call, and failures come back as Invalid, false or a negative
 * count. Winsock must be started first, or no socket can be created.
 */
#include "support/TestSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace {
SOCKET sock(TestSocket::Handle socket) { return static_cast<SOCKET>(socket); }
}  // namespace

// Port 0 lets the system pick a free port, so getsockname() must follow bind() to learn which;
// *port is written only on success. A negative backlog leaves the socket bound but not listening.
TestSocket::Handle TestSocket::bindLoopback(unsigned short* port, int backlog) {
  SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET) return Invalid;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  int size = sizeof address;
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (backlog >= 0 && ::listen(socket, backlog) != 0) ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::closesocket(socket);
    return Invalid;
  }
  *port = ntohs(address.sin_port);
  return static_cast<Handle>(socket);
}

bool TestSocket::waitReadable(Handle socket, int milliseconds) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(sock(socket), &readable);
  // Seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
  timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
  // Winsock ignores the first argument. A timeout (0) and an error (-1) both read as false.
  return ::select(0, &readable, nullptr, nullptr, &limit) > 0;
}

TestSocket::Handle TestSocket::accept(Handle listener) {
  SOCKET socket = ::accept(sock(listener), nullptr, nullptr);
  return socket == INVALID_SOCKET ? Invalid : static_cast<Handle>(socket);
}

long TestSocket::receive(Handle socket, char* buffer, size_t size) {
  return ::recv(sock(socket), buffer, static_cast<int>(size), 0);
}

long TestSocket::send(Handle socket, const char* data, size_t length) {
  return ::send(sock(socket), data, static_cast<int>(length), 0);
}

void TestSocket::setSendTimeout(Handle socket, int milliseconds) {
  // Winsock takes this timeout as a DWORD of milliseconds, not as a timeval.
  DWORD limit = static_cast<DWORD>(milliseconds);
  ::setsockopt(sock(socket), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit),
               sizeof limit);
}

void TestSocket::setResetOnClose(Handle socket) {
  // Lingering for zero seconds makes closesocket() reset the connection and drop unsent data.
  linger abortive{1, 0};
  ::setsockopt(sock(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive),
               sizeof abortive);
}

void TestSocket::close(Handle socket) {
  if (socket != Invalid) ::closesocket(sock(socket));
}

bool TestSocket::canConnect(int port) {
  SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(port));
  // This is a real connection, so a listener on the port finds it in its queue.
  bool connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::closesocket(socket);
  return connected;
}
