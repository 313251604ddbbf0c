#pragma once

// An in-memory ByteStream for tests: hands out scripted bytes, at most
// `largestChunk` per receive, and can fail after a chosen number of bytes.
// Bytes sent into it are kept for inspection.

#include <algorithm>
#include <cstring>
#include <string>

#include "net/ByteStream.h"

class FakeByteStream : public ByteStream {
 public:
  explicit FakeByteStream(std::string bytes, int largestChunk = 1 << 30)
      : bytes_(std::move(bytes)), largestChunk_(largestChunk) {}

  // From now on, receive fails (-1) once `count` bytes have been handed out.
  void setErrorAfter(size_t count) { errorAfter_ = count; }

  int receive(char* buffer, int size) override {
    ++receiveCalls_;
    size_t limit = std::min(bytes_.size(), errorAfter_);
    if (size <= 0 || position_ >= limit) return -1;
    size_t count = std::min(
        {limit - position_, static_cast<size_t>(size), static_cast<size_t>(largestChunk_)});
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return static_cast<int>(count);
  }

  int send(const char* data, int length) override {
    if (length <= 0) return -1;
    sent_.append(data, static_cast<size_t>(length));
    return length;
  }

  // Bytes handed out so far.
  size_t consumed() const { return position_; }
  int receiveCalls() const { return receiveCalls_; }
  const std::string& sent() const { return sent_; }

 private:
  std::string bytes_;
  int largestChunk_;
  size_t errorAfter_ = static_cast<size_t>(-1);
  size_t position_ = 0;
  int receiveCalls_ = 0;
  std::string sent_;
};
