/*
 * Reads a file through one loop that hands its pieces to a callback: compute() hashes and counts
 * them, matches() feeds them to a BodyCheck. The callback can end the reading early by returning
 * false.
 */
#include "feedtool/FileDigest.h"

#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/Sha256.h"

namespace {

// Hands `consume` every piece of the file; false when it cannot be read or
// `consume` refuses a piece.
bool readPieces(const char* path, const std::function<bool(const char*, size_t)>& consume) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char buffer[65536];
  bool good = true;
  for (;;) {
    const size_t count = std::fread(buffer, 1, sizeof buffer, file);
    if (count > 0 && !consume(buffer, count)) {
      good = false;
      break;
    }
    // A short read means the end or an error, and ferror tells which. An empty file ends here
    // without a call to `consume`.
    if (count < sizeof buffer) {
      good = std::ferror(file) == 0;
      break;
    }
  }
  std::fclose(file);
  return good;
}

}  // namespace

bool FileDigest::compute(const char* path, unsigned char digest[BodyCheck::DigestSize],
                         uint64_t* size) {
  Sha256 hash;
  uint64_t length = 0;
  const bool read = readPieces(path, [&](const char* data, size_t count) {
    length += count;
    return hash.update(data, count);
  });
  unsigned char result[BodyCheck::DigestSize];
  if (!read || !hash.finish(result)) return false;
  std::memcpy(digest, result, sizeof result);
  *size = length;
  return true;
}

bool FileDigest::matches(const char* path, BodyCheck* check, std::string* errorText) {
  errorText->clear();
  bool refused = false;
  const bool read = readPieces(path, [&](const char* data, size_t count) {
    refused = !check->add(data, count);
    return !refused;
  });
  // readPieces() returns false for a refusal and for a read error alike; `refused` tells them
  // apart, so only a refusal carries the check's text.
  if (refused || (read && !check->finish())) {
    *errorText = check->getErrorText();
    return false;
  }
  return read;
}
