/*
 * Parses an integer with a small state machine whose state survives between calls, so a number may
 * be split anywhere between pieces. start() readies it for a new text, read() feeds units to
 * readUnit() until the state is Done, and the getters give sign, magnitude and overflow
 * separately. After Done, further text changes nothing until start() is called again.
 */
#include "xml/XmlNumberReader.h"

namespace {

// isspace in the C locale.
bool isSpace(char16_t unit) { return unit == u' ' || (unit >= u'\t' && unit <= u'\r'); }

// The digit's value, or 36 for a unit that is no digit in any base.
unsigned digitValue(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return static_cast<unsigned>(unit - u'0');
  if (unit >= u'a' && unit <= u'z') return static_cast<unsigned>(unit - u'a') + 10;
  if (unit >= u'A' && unit <= u'Z') return static_cast<unsigned>(unit - u'A') + 10;
  return 36;
}

}  // namespace

void XmlNumberReader::start() {
  state_ = State::Space;
  base_ = 10;
  negative_ = tooLarge_ = digitSeen_ = false;
  value_ = 0;
}

void XmlNumberReader::read(const char16_t* text, size_t length) {
  for (size_t index = 0; index < length && state_ != State::Done; ++index) readUnit(text[index]);
}

void XmlNumberReader::readUnit(char16_t unit) {
  const unsigned digit = digitValue(unit);
  switch (state_) {
    case State::Space:
      if (isSpace(unit)) return;
      if (unit == u'+' || unit == u'-') {
        negative_ = unit == u'-';
        state_ = State::Signed;
        return;
      }
      [[fallthrough]];
    case State::Signed:
      if (unit == u'0') {
        digitSeen_ = true;
        state_ = State::Zero;
      } else if (digit >= 1 && digit <= 9) {
        digitSeen_ = true;
        value_ = digit;
        state_ = State::Digits;
      } else {
        state_ = State::Done;
      }
      return;
    case State::Zero:
      if (unit == u'x' || unit == u'X') {
        state_ = State::HexPrefix;
      } else if (digit < 8) {
        base_ = 8;
        value_ = digit;
        state_ = State::Digits;
      } else {
        state_ = State::Done;
      }
      return;
    case State::HexPrefix:
      // "0x" without a hex digit reads as the 0 before it.
      if (digit < 16) {
        base_ = 16;
        value_ = digit;
        state_ = State::Digits;
      } else {
        state_ = State::Done;
      }
      return;
    case State::Digits:
      // The 36 that digitValue() gives for a non-digit is above every base used, so this one test
      // also ends the number at blanks and punctuation.
      if (digit >= base_) {
        state_ = State::Done;
        return;
      }
      if (!tooLarge_) {
        // 64 bits hold the largest step, 2147483647 * 16 + 15, without wrapping.
        const uint64_t next = static_cast<uint64_t>(value_) * base_ + digit;
        if (next > LargestValue) {
          tooLarge_ = true;
        } else {
          value_ = static_cast<uint32_t>(next);
        }
      }
      return;
    case State::Done:
      return;
  }
}
