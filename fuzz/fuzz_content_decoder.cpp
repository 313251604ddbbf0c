// ContentDecoder over arbitrary coded bodies and over bodies zlib coded.
//
// The first byte picks the coding (bit 0: gzip or deflate; bit 1 for deflate:
// with or without the zlib wrapper) and the piece size (1 + the bits above
// bit 2, % 32). Below 128 the rest is a body from a server, decoded whole and
// in pieces: both must give the same bytes, fault and end, and never more
// than the bound. 128 or above: the rest is compressed by zlib first, and
// decoding must give it back, complete.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "http/ContentDecoder.h"

namespace {

constexpr uint64_t Bound = 1u << 20;

class StringSink : public BodySink {
 public:
  bool write(const char* data, size_t length) override {
    text.append(data, length);
    return true;
  }
  std::string text;
};

struct Outcome {
  std::string body;
  const char* error = nullptr;
  bool complete = false;
};

Outcome decode(const char* coding, const std::string& coded, size_t piece) {
  const std::string header =
      std::string("HTTP/1.1 200 OK\r\nContent-Encoding: ") + coding + "\r\n\r\n";
  ContentDecoder decoder(header.data(), static_cast<unsigned>(header.size()), Bound);
  StringSink sink;
  for (size_t offset = 0; offset < coded.size(); offset += piece) {
    const size_t length = coded.size() - offset < piece ? coded.size() - offset : piece;
    if (!decoder.decode(coded.data() + offset, length, &sink)) break;
  }
  Outcome outcome;
  outcome.body = sink.text;
  outcome.error = decoder.getError();
  outcome.complete = decoder.isComplete();
  if (outcome.complete && outcome.error != nullptr) __builtin_trap();
  if (outcome.body.size() > Bound) __builtin_trap();
  return outcome;
}

std::string compress(const std::string& text, int windowBits) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) __builtin_trap();
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) __builtin_trap();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool gzip = (data[0] & 1) != 0;
  const bool wrapped = (data[0] & 2) != 0;
  const char* coding = gzip ? "gzip" : "deflate";
  const size_t piece = 1 + ((data[0] >> 2) % 32u);
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] < 128) {
    const Outcome whole = decode(coding, rest, rest.size() + 1);
    const Outcome pieces = decode(coding, rest, piece);
    if (whole.body != pieces.body || whole.complete != pieces.complete) __builtin_trap();
    if ((whole.error == nullptr) != (pieces.error == nullptr)) __builtin_trap();
    if (whole.error != nullptr && std::strcmp(whole.error, pieces.error) != 0) __builtin_trap();
  } else {
    const int windowBits = gzip ? 16 + 15 : (wrapped ? 15 : -15);
    const Outcome decoded = decode(coding, compress(rest, windowBits), piece);
    if (!decoded.complete || decoded.body != rest) __builtin_trap();
  }
  return 0;
}
