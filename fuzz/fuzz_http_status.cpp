// HttpStatus::parse over arbitrary header bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "http/HttpStatus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HttpStatus status;
  if (status.parse(reinterpret_cast<const char*>(data), static_cast<unsigned>(size))) {
    // A refused header is not checked further; an accepted one must give a nonzero code and
    // version and a reason of at most 255 characters.
    if (status.getCode() == 0 || status.getVersion() == 0) __builtin_trap();
    if (std::strlen(status.getReason()) > 255) __builtin_trap();
  }
  return 0;
}
