#pragma once

// Reads a number from text as strtol with base 0 does (blanks, a sign, then
// decimal, 0 octal or 0x hex digits), one UTF-16 unit at a time, so that a
// text streamed in pieces costs a fixed amount of memory. It remembers only
// what decides the result; each caller makes its own result of it.

#include <cstddef>
#include <cstdint>

class XmlNumberReader {
 public:
  // The largest value read; one beyond it is too large.
  static constexpr uint32_t LargestValue = 2147483647u;

  XmlNumberReader() = default;

  // Forgets the text read so far.
  void start();
  // Reads the next piece of the text.
  void read(const char16_t* text, size_t length);

  // True once a digit was read.
  bool isDigitSeen() const { return digitSeen_; }
  // True when the text had a minus sign.
  bool isNegative() const { return negative_; }
  // True when the digits give more than LargestValue.
  bool isTooLarge() const { return tooLarge_; }
  // The value of the digits (0 when there were none), unless too large.
  uint32_t getValue() const { return value_; }

 private:
  // The states of strtol with base 0, one character at a time.
  enum class State { Space, Signed, Zero, HexPrefix, Digits, Done };

  void readUnit(char16_t unit);

  State state_ = State::Space;
  unsigned base_ = 10;
  bool negative_ = false;
  bool tooLarge_ = false;
  bool digitSeen_ = false;
  uint32_t value_ = 0;
};
