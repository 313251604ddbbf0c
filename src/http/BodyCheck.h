#pragma once

// What a map's body must be, as its feed item describes it: its size in bytes
// and its SHA-256 digest, either or both. The fetcher hands it the body's
// bytes as they are written, after the transfer and any content coding are
// undone, so the digest is taken in the one pass that writes the file. A body
// that grows past the expected size is stopped at the first byte too many; an
// announced length larger than the size fails before the body is read.
//
// One check serves one download. A check that expects nothing passes every
// body. The error text names what differs, the expected and the received
// value shortened.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Sha256.h"

class BodyCheck {
 public:
  static constexpr size_t DigestSize = Sha256::DigestSize;

  BodyCheck();

  void expectSize(uint64_t size);
  void expectSha256(const unsigned char digest[DigestSize]);
  bool isExpectingSomething() const { return sizeExpected_ || sha256Expected_; }

  // Before the body: false, with the error text set, when `length` (the
  // Content-Length of a body sent as it is) is larger than the expected size.
  bool acceptsAnnouncedLength(uint64_t length);

  // `wanted` cut so that a receive takes at most one byte past the expected
  // size: enough to tell a longer body without reading it.
  int limitReceive(int wanted) const;

  // The next `length` bytes of the body. False, with the error text set, once
  // the body is longer than the expected size or the digest cannot be taken.
  bool add(const char* data, size_t length);

  // At the end of a complete body: false, with the error text set, when its
  // size or its digest differs from the expected one.
  bool finish();

  const char* getErrorText() const { return errorText_.c_str(); }

  // The feed's texts: surrounding blanks (space, tab, CR, LF) aside, exactly
  // 64 hex digits in either case, or a decimal number of bytes (digits only,
  // up to 2^64 - 1). False, with the output unchanged, for any other text.
  static bool parseSha256(const char* text, unsigned char digest[DigestSize]);
  static bool parseSize(const char* text, uint64_t* size);

  // The digest as 64 lower-case hex digits.
  static std::string toHex(const unsigned char digest[DigestSize]);

 private:
  void setSizeError(const char* what, const std::string& received);

  bool sizeExpected_ = false;
  uint64_t size_ = 0;
  bool sha256Expected_ = false;
  unsigned char sha256_[DigestSize] = {};
  uint64_t received_ = 0;
  bool hashFailed_ = false;
  Sha256 hash_;
  std::string errorText_;
};
