// readResponseHeader over an in-memory stream: the first byte picks the buffer
// size, the rest is what the server sends.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "http/HttpFetcher.h"
#include "net/ByteStream.h"

namespace {

// Plays the server from memory: each call gives as many bytes as asked for or as are left, and -1
// once none remain. The position counts the bytes taken, which shows whether the reader went past
// the header.
class MemoryStream : public ByteStream {
 public:
  MemoryStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int receive(char* buffer, int size) override {
    if (size < 1 || position_ >= size_) return -1;
    size_t count = size_ - position_;
    if (count > static_cast<size_t>(size)) count = static_cast<size_t>(size);
    std::memcpy(buffer, data_ + position_, count);
    position_ += count;
    return static_cast<int>(count);
  }
  int send(const char*, int length) override { return length; }
  size_t position() const { return position_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  unsigned bufferSize = 1 + data[0] * 9u;  // up to 2296, past the fetcher's 2048
  MemoryStream stream(data + 1, size - 1);
  std::vector<char> buffer(bufferSize);
  unsigned length = HttpFetcher::readResponseHeader(&stream, buffer.data(), bufferSize);
  if (length > bufferSize) __builtin_trap();
  if (length > 0) {
    // A length above 0 means a whole header was read. Exactly that many bytes must have left the
    // stream, since any taken beyond it would be lost to whoever reads the body. Length 0 gets no
    // further check.
    if (length != stream.position()) __builtin_trap();
    if (std::memcmp(buffer.data(), data + 1, length) != 0) __builtin_trap();
    if (buffer[length - 1] != '\n') __builtin_trap();
  }
  return 0;
}
