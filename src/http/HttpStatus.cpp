/*
 * Takes the status line apart on a private copy of the header, then checks version, code and
 * reason in turn. The fields are filled while the checks run, so they describe the line only when
 * parse() returned true.
 */
#include "http/HttpStatus.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/AsciiCase.h"

namespace {

// Equal lengths turn the prefix test into a whole match: "HTTP/1.10" has 9 characters against 8
// and fails.
bool equalsIgnoringAsciiCase(const char* text, unsigned length, const char* expected) {
  return std::strlen(expected) == length && AsciiCase::startsWith(text, text + length, expected);
}

bool isAtoiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The value std::atoi gives, but clamped instead of undefined on overflow:
// the text comes from the network.
int readLikeAtoi(const char* text, const char* end) {
  while (text < end && isAtoiSpace(*text)) ++text;
  bool negative = false;
  if (text < end && (*text == '+' || *text == '-')) negative = *text++ == '-';
  int64_t value = 0;
  for (; text < end && *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // Held at 2147483648, one past INT32_MAX, so further digits cannot overflow 64 bits. Negated,
    // that is exactly INT32_MIN; without a minus sign it is lowered to INT32_MAX below.
    if (value > INT32_MAX) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int>(value);
}

}  // namespace

HttpStatus::HttpStatus() { reason_[0] = '\0'; }

bool HttpStatus::parse(const char* header, unsigned length) {
  // The string functions below stop at a terminator, which the header may lack; the extra byte
  // holds it.
  std::unique_ptr<char[]> copy(new char[static_cast<size_t>(length) + 1]);
  std::memcpy(copy.get(), header, length);
  copy[length] = '\0';
  const char* text = copy.get();

  // Also true for a length of 0, where both sides are 0.
  if (std::strspn(text, "\r\n") == length) return false;

  size_t lineLength = std::strcspn(text, "\r\n");
  const char* end = text + lineLength;

  const char* position = text;
  while (position < end && *position == ' ') ++position;
  const char* versionText = position;
  while (position < end && *position != ' ') ++position;
  unsigned versionLength = static_cast<unsigned>(position - versionText);

  while (position < end && *position == ' ') ++position;
  const char* codeText = position;
  while (position < end && *position != ' ') ++position;
  size_t codeLength = static_cast<size_t>(position - codeText);

  // The reason starts right after the one space that ends the code.
  if (versionLength == 0 || codeLength == 0 || position >= end) return false;
  // Just one space is skipped, so a second one becomes part of the reason.
  const char* reasonText = position + 1;
  size_t reasonLength = static_cast<size_t>(end - reasonText);
  if (reasonLength == 0) return false;

  if (equalsIgnoringAsciiCase(versionText, versionLength, "HTTP/1.0")) {
    version_ = 1;
  } else if (equalsIgnoringAsciiCase(versionText, versionLength, "HTTP/1.1")) {
    version_ = 2;
  } else {
    version_ = 0;
    return false;
  }

  code_ = readLikeAtoi(codeText, codeText + codeLength);
  if (code_ == 0) return false;

  // A longer reason is cut to 255 bytes, which leaves room for the terminator.
  if (reasonLength > sizeof reason_ - 1) reasonLength = sizeof reason_ - 1;
  std::memcpy(reason_, reasonText, reasonLength);
  reason_[reasonLength] = '\0';
  return true;
}
