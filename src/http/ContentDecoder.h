#pragma once

// Undoes the content coding of a body as it arrives, between the framing and
// the stages that see the body as the server meant it (checks, the file).
//
// Servers send gzip even to a client that offered nothing (nginx's
// `gzip_static always`, Apache's `force-gzip`), so a body with
// Content-Encoding gzip, x-gzip or deflate is always decoded; deflate is read
// with or without its zlib wrapper, as servers send both. Any other coding,
// or more than one, cannot be read and is named for the error text. Memory is
// fixed (zlib's state and one output buffer); the decoded body is bounded
// (TransferLimits::maxDecodedBytes by default), so a small body that expands without end (a "bomb")
// is refused instead of filling the disk. The first fault ends the decoding
// for good with a message naming it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "http/BodySink.h"
#include "net/TransferLimits.h"

class ContentDecoder {
 public:
  enum class Coding { Identity, Gzip, Deflate, Unsupported };

  // Reads the coding from `length` header bytes (the status line first, not
  // terminated); every Content-Encoding line counts, in order. A body that
  // decodes to more than `maxDecodedBytes` fails.
  ContentDecoder(const char* header, unsigned length,
                 uint64_t maxDecodedBytes = TransferLimits().maxDecodedBytes);
  ~ContentDecoder();
  ContentDecoder(const ContentDecoder&) = delete;
  ContentDecoder& operator=(const ContentDecoder&) = delete;

  Coding getCoding() const { return coding_; }
  // The codings as written, for Coding::Unsupported only.
  const std::string& getUnsupportedCoding() const { return unsupported_; }

  // Decodes the `length` coded bytes at `data` and hands what they decode to
  // on to `sink`; identity bytes go on unchanged. False at a fault of the
  // coding (getError() says which) or when the sink refused (getError() null).
  bool decode(const char* data, size_t length, BodySink* sink);

  // True when the coded body ended in order; for identity always true.
  bool isComplete() const;

  // The fault met, as an error text, or null while there is none.
  const char* getError() const { return error_; }

 private:
  struct Stream;

  bool start(const unsigned char* data, size_t length);
  bool fail(const char* error);

  Coding coding_ = Coding::Identity;
  std::string unsupported_;
  std::unique_ptr<Stream> stream_;
  std::vector<char> output_;
  uint64_t decoded_ = 0;
  uint64_t maxDecoded_;
  bool ended_ = false;
  const char* error_ = nullptr;
};
