#include "http/ContentDecoder.h"

#include <zlib.h>

#include <cstring>

#include "http/HeaderFields.h"
#include "platform/AsciiCase.h"

// Implementation notes. zlib reads gzip with windowBits 16 + 15 and the
// zlib-wrapped deflate with 15; a deflate body without the wrapper (as some
// servers send it) needs -15, told apart by its first two bytes, which are
// held back until both are here. A gzip body may hold several members one
// after the other (as `cat a.gz b.gz` makes); bytes after the last member
// that start no new one are dropped, as gzip(1) does. Deflate has one stream;
// bytes after its end are a fault.

namespace {

constexpr const char* MalformedText = "Malformed compressed body";
constexpr const char* TooLargeText = "Decoded body too large";
constexpr size_t OutputSize = 65536;
constexpr unsigned char GzipFirstByte = 0x1F;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The codings of every Content-Encoding line of the header, in order, empty
// elements of a list left out.
std::vector<std::string> readCodings(const char* header, unsigned length) {
  std::vector<std::string> codings;
  for (const std::string& value : HeaderFields::getValues(header, length, "content-encoding")) {
    size_t start = 0;
    while (start <= value.size()) {
      size_t comma = value.find(',', start);
      if (comma == std::string::npos) comma = value.size();
      size_t first = start;
      size_t last = comma;
      while (first < last && isBlank(value[first])) ++first;
      while (last > first && isBlank(value[last - 1])) --last;
      if (last > first) codings.push_back(value.substr(first, last - first));
      start = comma + 1;
    }
  }
  return codings;
}

// A zlib header: compression method 8, a window of at most 32 KiB, and the
// check bits that make the first two bytes a multiple of 31.
bool isZlibHeader(unsigned char first, unsigned char second) {
  return (first & 0x0F) == 8 && (first >> 4) <= 7 && (first * 256u + second) % 31 == 0;
}

}  // namespace

struct ContentDecoder::Stream {
  z_stream z{};
  bool initialized = false;
  // Deflate only: the first bytes, until the wrapper can be told.
  unsigned char held[2] = {};
  size_t heldCount = 0;
  enum class State { Running, MemberEnded, Dropping } state = State::Running;

  ~Stream() {
    if (initialized) inflateEnd(&z);
  }
};

ContentDecoder::ContentDecoder(const char* header, unsigned length, uint64_t maxDecodedBytes)
    : maxDecoded_(maxDecodedBytes) {
  std::vector<std::string> codings;
  for (const std::string& coding : readCodings(header, length)) {
    if (!AsciiCase::equal(coding.c_str(), "identity")) codings.push_back(coding);
  }
  if (codings.empty()) return;
  const char* only = codings[0].c_str();
  if (codings.size() == 1 && (AsciiCase::equal(only, "gzip") || AsciiCase::equal(only, "x-gzip"))) {
    coding_ = Coding::Gzip;
  } else if (codings.size() == 1 && AsciiCase::equal(only, "deflate")) {
    coding_ = Coding::Deflate;
  } else {
    coding_ = Coding::Unsupported;
    for (const std::string& coding : codings) {
      unsupported_ += (unsupported_.empty() ? "" : ", ") + coding;
    }
    return;
  }
  stream_ = std::make_unique<Stream>();
  output_.resize(OutputSize);
}

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::fail(const char* error) {
  if (error_ == nullptr) error_ = error;
  return false;
}

bool ContentDecoder::start(const unsigned char* data, size_t length) {
  int windowBits = 16 + MAX_WBITS;
  if (coding_ == Coding::Deflate) {
    windowBits = length >= 2 && isZlibHeader(data[0], data[1]) ? MAX_WBITS : -MAX_WBITS;
  }
  if (inflateInit2(&stream_->z, windowBits) != Z_OK) return fail(MalformedText);
  stream_->initialized = true;
  return true;
}

bool ContentDecoder::decode(const char* data, size_t length, BodySink* sink) {
  if (error_ != nullptr) return false;
  if (coding_ == Coding::Identity) return length == 0 || sink->write(data, length);
  if (coding_ == Coding::Unsupported) return fail(MalformedText);
  Stream& s = *stream_;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(data);
  if (length == 0) return true;

  if (!s.initialized) {
    if (coding_ == Coding::Deflate && s.heldCount + length < 2) {
      s.held[s.heldCount++] = in[0];
      return true;
    }
    if (s.heldCount == 1) {
      // The held byte and the first new one start the stream together.
      const unsigned char first[2] = {s.held[0], in[0]};
      if (!start(first, 2)) return false;
      s.heldCount = 0;
      return decode(reinterpret_cast<const char*>(first), 1, sink) && decode(data, length, sink);
    }
    if (!start(in, length)) return false;
  }
  // One pass per gzip member that starts in these bytes.
  while (length > 0) {
    if (s.state == Stream::State::Dropping) return true;
    if (s.state == Stream::State::MemberEnded) {
      if (coding_ == Coding::Deflate) return fail(MalformedText);
      if (in[0] != GzipFirstByte) {
        s.state = Stream::State::Dropping;
        return true;
      }
      if (inflateReset(&s.z) != Z_OK) return fail(MalformedText);
      s.state = Stream::State::Running;
      ended_ = false;
    }
    s.z.next_in = const_cast<unsigned char*>(in);
    s.z.avail_in = static_cast<uInt>(length);
    bool memberEnded = false;
    while (!memberEnded) {
      s.z.next_out = reinterpret_cast<unsigned char*>(output_.data());
      s.z.avail_out = static_cast<uInt>(output_.size());
      const int result = inflate(&s.z, Z_NO_FLUSH);
      const size_t produced = output_.size() - s.z.avail_out;
      if (produced > 0) {
        if (produced > maxDecoded_ - decoded_) return fail(TooLargeText);
        decoded_ += produced;
        if (!sink->write(output_.data(), produced)) return false;
      }
      if (result == Z_STREAM_END) {
        memberEnded = true;
      } else if (result != Z_OK && result != Z_BUF_ERROR) {
        return fail(MalformedText);
      } else if (s.z.avail_in == 0 && s.z.avail_out != 0) {
        return true;
      } else if (result == Z_BUF_ERROR && produced == 0) {
        return fail(MalformedText);
      }
    }
    ended_ = true;
    s.state = Stream::State::MemberEnded;
    const size_t used = length - s.z.avail_in;
    in += used;
    length -= used;
  }
  return true;
}

bool ContentDecoder::isComplete() const {
  if (coding_ == Coding::Identity) return true;
  return error_ == nullptr && ended_;
}
