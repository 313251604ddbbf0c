#pragma once

// The SHA-256 digest of a byte stream fed in pieces, so that a body is hashed
// as it arrives, without a second read. The digest comes from the system's
// own cryptography library (OpenSSL's libcrypto on Linux, CNG on Windows),
// never from code of ours.

#include <cstddef>
#include <memory>

class Sha256 {
 public:
  static constexpr size_t DigestSize = 32;

  // Starts a digest at once (see reset).
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // Starts a new digest of nothing. False when the library cannot make one;
  // update and finish then fail until a reset succeeds.
  bool reset();

  // Adds `size` bytes at `data`. False when the library fails.
  bool update(const void* data, size_t size);

  // Writes the digest of every byte since the last reset into `digest` and
  // ends it: update and finish fail until the next reset. False on failure.
  bool finish(unsigned char digest[DigestSize]);

 private:
  struct State;
  std::unique_ptr<State> state_;
};
