#pragma once

// The SHA-256 digest and the size of a file, read once in pieces: what a feed
// item's sha256 and size say of the map its host serves.

#include <cstdint>
#include <string>

#include "http/BodyCheck.h"

class FileDigest {
 public:
  // Reads the whole file `path`. False when it cannot be opened or read, or
  // the digest cannot be taken; the outputs are then unchanged.
  static bool compute(const char* path, unsigned char digest[BodyCheck::DigestSize],
                      uint64_t* size);

  // Feeds the whole file `path` to `check` and finishes it. False, with the
  // check's error text, when the file differs from what it expects; false
  // with an empty text when the file cannot be read.
  static bool matches(const char* path, BodyCheck* check, std::string* errorText);
};
