#pragma once

// The operating system's side of a client TCP socket.
//
// A thin seam over the POSIX or Winsock calls so that src/net holds no system
// calls. Every wait is
// bounded by a time-out in milliseconds given by the caller; a negative
// time-out waits for ever. Nothing here keeps state between calls.

#include <cstdint>

#include "platform/IpAddress.h"

class PlatformSocket {
 public:
  // Wide enough for a POSIX descriptor and for a Winsock SOCKET.
  using Handle = std::intptr_t;
  // Never a handle the system hands out.
  static constexpr Handle InvalidHandle = -1;

  // A new stream socket of `family`, or InvalidHandle.
  static Handle create(IpAddress::Family family = IpAddress::Family::Ipv4);

  // Connects `socket` (made for the family of `address`) to `address` and
  // `port` (host byte order), waiting at most `timeoutMilliseconds`. Returns
  // false on refusal, any other failure or the time-out. The socket stays
  // blocking afterwards.
  static bool connect(Handle socket, const IpAddress& address, unsigned short port,
                      int timeoutMilliseconds);

  // What receive returns when no data came within its time-out.
  static constexpr int TimedOut = -2;

  // One receive of up to `size` bytes after waiting at most
  // `timeoutMilliseconds` for data. Returns the count received (> 0), 0 when
  // the peer closed the connection in order, TimedOut when nothing came in
  // time, -1 on any other failure.
  static int receive(Handle socket, char* buffer, int size, int timeoutMilliseconds);

  // One send of up to `length` bytes after waiting at most
  // `timeoutMilliseconds` for room. Never raises SIGPIPE. Returns the count
  // the system accepted (0 for a length of 0), or -1 on failure or time-out.
  static int send(Handle socket, const char* data, int length, int timeoutMilliseconds);

  // Closes `socket`; InvalidHandle is ignored.
  static void close(Handle socket);
};
