#pragma once

// One stage on a body's way from the wire to the file: it takes the bytes
// the stage before it hands on, in order, and passes them on or keeps them.

#include <cstddef>

class BodySink {
 public:
  virtual ~BodySink() = default;

  // Takes `length` bytes at `data` (valid for the call only). False when the
  // stage refuses them or cannot pass them on; the body is then abandoned.
  virtual bool write(const char* data, size_t length) = 0;
};
