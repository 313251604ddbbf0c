#pragma once

// A two-way stream of bytes: what the HTTP fetcher reads a response from and
// sends a request into. TcpConnection is the real one; tests hand in fakes.

class ByteStream {
 public:
  virtual ~ByteStream() = default;

  // Receives up to `size` bytes into `buffer`. Returns the count (1 to size),
  // or -1 when nothing more comes (peer closed, or a failure).
  virtual int receive(char* buffer, int size) = 0;

  // Sends up to `length` bytes of `data`. Returns the count accepted, which
  // may be fewer than `length`, or -1.
  virtual int send(const char* data, int length) = 0;
};
