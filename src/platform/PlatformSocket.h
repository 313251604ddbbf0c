#pragma once

// The operating system's side of a client TCP socket.
//
// A thin seam over the POSIX or Winsock calls so that src/net holds no system
// calls. Every wait is
// bounded by a time-out in milliseconds given by the caller; a negative
// time-out waits for ever. Nothing here keeps state between calls.

#include <cstdint>

class PlatformSocket {
 public:
  // Wide enough for a POSIX descriptor and for a Winsock SOCKET.
  using Handle = std::intptr_t;
  // Never a handle the system hands out.
  static constexpr Handle InvalidHandle = -1;

  // A new IPv4 stream socket, or InvalidHandle.
  static Handle create();

  // Connects `socket` to `address` (network byte order) and `port` (host byte
  // order), waiting at most `timeoutMilliseconds`. Returns false on refusal,
  // any other failure or the time-out. The socket stays blocking afterwards.
  static bool connect(Handle socket, uint32_t address, unsigned short port,
                      int timeoutMilliseconds);

  // One receive of up to `size` bytes after waiting at most
  // `timeoutMilliseconds` for data. Returns the count received (> 0), 0 when
  // the peer closed the connection in order, -1 on failure or time-out.
  static int receive(Handle socket, char* buffer, int size, int timeoutMilliseconds);

  // One send of up to `length` bytes after waiting at most
  // `timeoutMilliseconds` for room. Never raises SIGPIPE. Returns the count
  // the system accepted (0 for a length of 0), or -1 on failure or time-out.
  static int send(Handle socket, const char* data, int length, int timeoutMilliseconds);

  // Closes `socket`; InvalidHandle is ignored.
  static void close(Handle socket);
};
