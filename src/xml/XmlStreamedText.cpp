#include "xml/XmlStreamedText.h"

#include "xml/DomText.h"

// Implementation notes. Every UTF-16 unit becomes at least one byte of the
// local text, so keeping the first size units (and the rest of a surrogate
// pair cut there) gives at least the first size - 1 bytes of the whole text,
// converted. The number is read from the UTF-16 units: the local code page is
// UTF-8 on both platforms (ICU here, the manifest on Windows), where anything
// beyond ASCII becomes bytes that are no digit, sign or blank, so strtol stops
// at them just as this reader does.

namespace {

constexpr uint32_t LargestNumber = 2147483647u;

// isspace in the C locale.
bool isSpace(char16_t unit) { return unit == u' ' || (unit >= u'\t' && unit <= u'\r'); }

// The digit's value, or 36 for a unit that is no digit in any base.
unsigned digitValue(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return static_cast<unsigned>(unit - u'0');
  if (unit >= u'a' && unit <= u'z') return static_cast<unsigned>(unit - u'a') + 10;
  if (unit >= u'A' && unit <= u'Z') return static_cast<unsigned>(unit - u'A') + 10;
  return 36;
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

void XmlStreamedText::start(int largestBufferSize) {
  kept_.clear();
  keptLimit_ = largestBufferSize > 0 ? static_cast<size_t>(largestBufferSize) : 0;
  state_ = NumberState::Space;
  base_ = 10;
  negative_ = tooLarge_ = digitSeen_ = false;
  value_ = 0;
}

void XmlStreamedText::append(const char16_t* text, size_t length) {
  size_t index = 0;
  while (index < length && kept_.size() < keptLimit_) kept_.push_back(text[index++]);
  // The low half of a pair cut at the limit.
  if (index < length && !kept_.empty() && isHighSurrogate(kept_.back()) &&
      kept_.size() == keptLimit_) {
    kept_.push_back(text[index]);
  }
  for (size_t unit = 0; unit < length && state_ != NumberState::Done; ++unit) {
    readDigit(text[unit]);
  }
}

void XmlStreamedText::copyTo(char* buffer, int size) const {
  if (buffer == nullptr || size < 1) return;
  // ASCII is the same in every local code page: most titles and links need
  // no conversion.
  size_t length = 0;
  const size_t limit = static_cast<size_t>(size - 1);
  while (length < kept_.size() && kept_[length] < 0x80) ++length;
  if (length == kept_.size() || length >= limit) {
    if (length > limit) length = limit;
    for (size_t index = 0; index < length; ++index) buffer[index] = static_cast<char>(kept_[index]);
    buffer[length] = '\0';
    return;
  }
  DomText::copyToBuffer(kept_.c_str(), buffer, size);
}

void XmlStreamedText::readDigit(char16_t unit) {
  const unsigned digit = digitValue(unit);
  switch (state_) {
    case NumberState::Space:
      if (isSpace(unit)) return;
      if (unit == u'+' || unit == u'-') {
        negative_ = unit == u'-';
        state_ = NumberState::Signed;
        return;
      }
      [[fallthrough]];
    case NumberState::Signed:
      if (unit == u'0') {
        digitSeen_ = true;
        state_ = NumberState::Zero;
      } else if (digit >= 1 && digit <= 9) {
        digitSeen_ = true;
        value_ = digit;
        state_ = NumberState::Digits;
      } else {
        state_ = NumberState::Done;
      }
      return;
    case NumberState::Zero:
      if (unit == u'x' || unit == u'X') {
        state_ = NumberState::HexPrefix;
      } else if (digit < 8) {
        base_ = 8;
        value_ = digit;
        state_ = NumberState::Digits;
      } else {
        state_ = NumberState::Done;
      }
      return;
    case NumberState::HexPrefix:
      // "0x" without a hex digit reads as the 0 before it.
      if (digit < 16) {
        base_ = 16;
        value_ = digit;
        state_ = NumberState::Digits;
      } else {
        state_ = NumberState::Done;
      }
      return;
    case NumberState::Digits:
      if (digit >= base_) {
        state_ = NumberState::Done;
        return;
      }
      if (!tooLarge_) {
        const uint64_t next = static_cast<uint64_t>(value_) * base_ + digit;
        if (next > LargestNumber) {
          tooLarge_ = true;
        } else {
          value_ = static_cast<uint32_t>(next);
        }
      }
      return;
    case NumberState::Done:
      return;
  }
}

bool XmlStreamedText::readNumber(unsigned& value) const {
  // No digit at all, a value beyond 2147483647 or a negative one ("-0" is 0).
  if (!digitSeen_ || tooLarge_ || (negative_ && value_ != 0)) return false;
  value = value_;
  return true;
}
