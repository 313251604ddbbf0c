// ChunkedDecoder over arbitrary framing and over bodies it framed itself.
//
// First byte below 128: the rest is framing from a server, decoded whole and
// in pieces of 1 + (first byte % 16) bytes; both must give the same body, the
// same fault and the same end. First byte 128 or above: the rest is a body,
// framed in chunks of sizes taken from the first byte, with an extension and
// a trailer; decoding must give the body back, complete.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "http/ChunkedDecoder.h"

namespace {

struct Outcome {
  std::string body;
  const char* error = nullptr;
  bool complete = false;
};

Outcome decode(const std::string& framed, size_t piece) {
  ChunkedDecoder decoder;
  Outcome outcome;
  for (size_t offset = 0; offset < framed.size(); offset += piece) {
    std::string part = framed.substr(offset, piece);
    size_t count = decoder.decode(&part[0], part.size());
    if (count > part.size()) __builtin_trap();
    outcome.body.append(part, 0, count);
    // Once ended, in order or by a fault, nothing more comes out.
    if ((decoder.isComplete() || decoder.getError() != nullptr) && offset + piece < framed.size()) {
      std::string rest = framed.substr(offset + piece);
      if (decoder.decode(&rest[0], rest.size()) != 0) __builtin_trap();
      break;
    }
  }
  outcome.error = decoder.getError();
  outcome.complete = decoder.isComplete();
  if (outcome.complete && outcome.error != nullptr) __builtin_trap();
  return outcome;
}

std::string frame(const std::string& body, unsigned sizes) {
  std::string framed;
  size_t offset = 0;
  unsigned step = 0;
  while (offset < body.size()) {
    size_t length = 1 + ((sizes >> (step++ % 7)) & 0x3F);
    if (length > body.size() - offset) length = body.size() - offset;
    char size[32];
    std::snprintf(size, sizeof size, (step % 2) ? "%zx" : "%zX", length);
    framed += size;
    if (step % 3 == 0) framed += ";ext=1";
    framed += "\r\n" + body.substr(offset, length) + "\r\n";
    offset += length;
  }
  framed += "0\r\n";
  if (sizes & 1) framed += "Trailer: x\r\n";
  return framed + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] < 128) {
    const Outcome whole = decode(rest, rest.size() + 1);
    const Outcome pieces = decode(rest, 1 + data[0] % 16u);
    if (whole.body != pieces.body || whole.complete != pieces.complete) __builtin_trap();
    if ((whole.error == nullptr) != (pieces.error == nullptr)) __builtin_trap();
    if (whole.error != nullptr && std::strcmp(whole.error, pieces.error) != 0) __builtin_trap();
    if (whole.body.size() > rest.size()) __builtin_trap();
  } else {
    const Outcome decoded = decode(frame(rest, data[0]), 1 + data[0] % 5u);
    if (!decoded.complete || decoded.body != rest) __builtin_trap();
  }
  return 0;
}
