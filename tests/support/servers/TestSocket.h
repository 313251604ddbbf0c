#pragma once

// The few socket calls of the loopback test servers, over BSD sockets or
// Winsock, so that the servers themselves are written once. Every socket here
// is on 127.0.0.1 or ::1.

#include <cstddef>
#include <cstdint>

class TestSocket {
 public:
  using Handle = std::intptr_t;
  static constexpr Handle Invalid = -1;

  // A socket bound to 127.0.0.1 (::1 with `ipv6`) on a free port, stored in
  // *port. With a backlog of 0 or more it also listens; a negative backlog
  // only binds. Invalid on failure.
  static Handle bindLoopback(unsigned short* port, int backlog, bool ipv6 = false);

  // True when the socket became readable (or a listener has a connection)
  // within `milliseconds`.
  static bool waitReadable(Handle socket, int milliseconds);

  static Handle accept(Handle listener);

  // Count received, 0 at the peer's orderly close, negative on failure.
  static long receive(Handle socket, char* buffer, size_t size);

  // Count sent, negative on failure; never raises SIGPIPE.
  static long send(Handle socket, const char* data, size_t length);

  // Bounds every later blocking send on `socket`.
  static void setSendTimeout(Handle socket, int milliseconds);

  // Makes the close end the connection with a reset.
  static void setResetOnClose(Handle socket);

  static void close(Handle socket);

  // True when something on 127.0.0.1 (::1 with `ipv6`) accepts connections
  // on `port`.
  static bool canConnect(int port, bool ipv6 = false);
};
