#pragma once

// A document's bytes pulled from memory, as a download hands them on.

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "xml/XmlByteSource.h"

class MemoryByteSource : public XmlByteSource {
 public:
  explicit MemoryByteSource(std::string bytes) : bytes_(std::move(bytes)) {}
  size_t read(char* buffer, size_t size) override {
    const size_t count = std::min(size, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return count;
  }

 private:
  std::string bytes_;
  size_t position_ = 0;
};
