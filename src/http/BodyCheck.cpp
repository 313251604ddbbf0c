/*
 * Compares a body with an expected size and digest while it streams past. The expectations are set
 * first, then add() takes the pieces in order and finish() gives the verdict. The running count
 * and hash are never reset, so an object cannot be used for a second body. The static helpers turn
 * a feed's texts into the values expected and a digest back into hex.
 */
#include "http/BodyCheck.h"

#include <cstdio>
#include <cstring>

namespace {

// Hex digits of each digest shown in a mismatch: enough to tell two apart
// and to find the one meant, short enough for the console line.
constexpr size_t ShownHexDigits = 12;
constexpr const char* HashFailedText = "SHA-256 could not be computed";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text between the blanks around it, as [*begin, *end).
void trimBlanks(const char* text, const char** begin, const char** end) {
  // `text` must end in a null character. For blanks alone, both ends meet at that null, giving an
  // empty range.
  const char* first = text;
  while (isBlank(*first)) ++first;
  const char* last = first + std::strlen(first);
  while (last > first && isBlank(last[-1])) --last;
  *begin = first;
  *end = last;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string shortHex(const unsigned char* digest) {
  return BodyCheck::toHex(digest).substr(0, ShownHexDigits) + "...";
}

}  // namespace

BodyCheck::BodyCheck() = default;

void BodyCheck::expectSize(uint64_t size) {
  sizeExpected_ = true;
  size_ = size;
}

void BodyCheck::expectSha256(const unsigned char digest[DigestSize]) {
  sha256Expected_ = true;
  std::memcpy(sha256_, digest, DigestSize);
}

bool BodyCheck::acceptsAnnouncedLength(uint64_t length) {
  // A smaller announced length passes here; if the body really is that short, finish() refuses it.
  if (!sizeExpected_ || length <= size_) return true;
  setSizeError("announced", std::to_string(length));
  return false;
}

int BodyCheck::limitReceive(int wanted) const {
  // Past the expected size the subtraction below would wrap around, so this case leaves first.
  if (!sizeExpected_ || received_ > size_) return wanted;
  // With 100 bytes expected and 90 received, the room is 11; at exactly 100 it is still 1, so that
  // a surplus byte can show itself.
  const uint64_t room = size_ - received_ + 1;
  return room < static_cast<uint64_t>(wanted) ? static_cast<int>(room) : wanted;
}

bool BodyCheck::add(const char* data, size_t length) {
  received_ += length;
  if (sizeExpected_ && received_ > size_) {
    // The rest of the body is not counted, so its full length is unknown and the text says only
    // "more".
    setSizeError("received", "more");
    return false;
  }
  if (sha256Expected_ && !hash_.update(data, length)) {
    hashFailed_ = true;
    errorText_ = HashFailedText;
    return false;
  }
  return true;
}

bool BodyCheck::finish() {
  // The size comes first, so a body cut short is reported as such and not as a digest mismatch.
  if (sizeExpected_ && received_ != size_) {
    setSizeError("received", std::to_string(received_));
    return false;
  }
  if (!sha256Expected_) return true;
  unsigned char digest[DigestSize];
  if (hashFailed_ || !hash_.finish(digest)) {
    errorText_ = HashFailedText;
    return false;
  }
  if (std::memcmp(digest, sha256_, DigestSize) == 0) return true;
  errorText_ = "SHA-256 mismatch: expected " + shortHex(sha256_) + ", received " + shortHex(digest);
  return false;
}

void BodyCheck::setSizeError(const char* what, const std::string& received) {
  errorText_ =
      "Size mismatch: expected " + std::to_string(size_) + " bytes, " + what + " " + received;
}

bool BodyCheck::parseSha256(const char* text, unsigned char digest[DigestSize]) {
  const char* begin;
  const char* end;
  trimBlanks(text, &begin, &end);
  if (end - begin != static_cast<ptrdiff_t>(2 * DigestSize)) return false;
  // Decoded apart from the output, so that a bad digit late in the text leaves `digest` as it was.
  unsigned char bytes[DigestSize];
  for (size_t i = 0; i < DigestSize; ++i) {
    const int high = hexValue(begin[2 * i]);
    const int low = hexValue(begin[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<unsigned char>(high * 16 + low);
  }
  std::memcpy(digest, bytes, DigestSize);
  return true;
}

bool BodyCheck::parseSize(const char* text, uint64_t* size) {
  const char* begin;
  const char* end;
  trimBlanks(text, &begin, &end);
  if (begin == end) return false;
  uint64_t value = 0;
  for (const char* p = begin; p != end; ++p) {
    if (*p < '0' || *p > '9') return false;
    const unsigned digit = static_cast<unsigned>(*p - '0');
    // Tested before multiplying, as the product could wrap. After 1844674407370955161 a last digit
    // of 5 gives exactly 2^64 - 1 and passes; a 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *size = value;
  return true;
}

std::string BodyCheck::toHex(const unsigned char digest[DigestSize]) {
  static const char digits[] = "0123456789abcdef";
  std::string hex(2 * DigestSize, '0');
  for (size_t i = 0; i < DigestSize; ++i) {
    hex[2 * i] = digits[digest[i] >> 4];
    hex[2 * i + 1] = digits[digest[i] & 0x0F];
  }
  return hex;
}
