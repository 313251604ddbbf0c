#pragma once

// How the body of a 200 answer ends, as its header says: at the close of the
// connection, after Content-Length bytes, or at the last chunk of a chunked
// answer. Transfer-Encoding decides over Content-Length; a transfer coding
// other than a single "chunked" cannot be read and is named for the error
// text. Without Transfer-Encoding, a Content-Length that is not a plain
// decimal within 64 bits, or several that differ, leave the end unknown: such
// an answer is refused, as HTTP/1.1's message rules require.

#include <cstdint>
#include <string>

class ResponseFraming {
 public:
  enum class Kind { UntilClose, ContentLength, Chunked, Unsupported, MalformedLength };

  // Reads the framing from `length` header bytes (the status line first, not
  // terminated). Every Content-Length line counts, and a line may list the
  // same value several times ("5, 5"); the Transfer-Encoding lines are taken
  // together, in order.
  ResponseFraming(const char* header, unsigned length);

  Kind getKind() const { return kind_; }
  // The declared body length; for Kind::ContentLength only.
  uint64_t getContentLength() const { return contentLength_; }
  // The first transfer coding that cannot be read, as written; for
  // Kind::Unsupported only.
  const std::string& getUnsupportedCoding() const { return unsupportedCoding_; }

 private:
  Kind kind_ = Kind::UntilClose;
  uint64_t contentLength_ = 0;
  std::string unsupportedCoding_;
};
