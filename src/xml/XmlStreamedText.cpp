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

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

void XmlStreamedText::start(int largestBufferSize) {
  kept_.clear();
  keptLimit_ = largestBufferSize > 0 ? static_cast<size_t>(largestBufferSize) : 0;
  number_.start();
}

void XmlStreamedText::append(const char16_t* text, size_t length) {
  size_t index = 0;
  while (index < length && kept_.size() < keptLimit_) kept_.push_back(text[index++]);
  // The low half of a pair cut at the limit.
  if (index < length && !kept_.empty() && isHighSurrogate(kept_.back()) &&
      kept_.size() == keptLimit_) {
    kept_.push_back(text[index]);
  }
  number_.read(text, length);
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

bool XmlStreamedText::readNumber(unsigned& value) const {
  // No digit at all, a value beyond 2147483647 or a negative one ("-0" is 0).
  if (!number_.isDigitSeen() || number_.isTooLarge() ||
      (number_.isNegative() && number_.getValue() != 0)) {
    return false;
  }
  value = number_.getValue();
  return true;
}
