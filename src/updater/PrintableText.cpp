/*
 * Walks a null-terminated byte string one UTF-8 sequence at a time, either rewriting or looking
 * for characters that could mislead a console. The public methods take their step from
 * sequenceLength and ask hidingCodePoint about three-byte sequences only. No state is kept between
 * calls.
 */
#include "updater/PrintableText.h"

#include <cstddef>

namespace {

const char HexDigits[] = "0123456789ABCDEF";

// Length of the well-formed UTF-8 sequence at `text`, or 0. Overlong forms,
// surrogates and values past U+10FFFF are not well formed.
size_t sequenceLength(const unsigned char* text) {
  // Tail bytes are tested left to right, stopping at the first that fails. The terminator is no
  // tail byte, so a sequence cut off by the end of the text is never read past it.
  const unsigned char lead = text[0];
  auto isTail = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  // Leads C0 and C1 could only begin overlong forms of ASCII, hence the start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) return isTail(text[1]) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!isTail(text[1]) || !isTail(text[2])) return 0;
    // E0 A0 begins U+0800, the first value that needs three bytes; ED A0 would begin the
    // surrogates at U+D800.
    if (lead == 0xE0 && text[1] < 0xA0) return 0;
    if (lead == 0xED && text[1] >= 0xA0) return 0;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!isTail(text[1]) || !isTail(text[2]) || !isTail(text[3])) return 0;
    // F0 90 begins U+10000, and F4 8F holds the last values up to U+10FFFF.
    if (lead == 0xF0 && text[1] < 0x90) return 0;
    if (lead == 0xF4 && text[1] >= 0x90) return 0;
    return 4;
  }
  return 0;
}

// The code point of the three-byte sequence at `text` when it is one that
// hides direction or extent, else 0.
unsigned hidingCodePoint(const unsigned char* text) {
  // For example, E2 80 AE gives 0x2000 + 0 + 0x2E = 0x202E.
  const unsigned value = (static_cast<unsigned>(text[0] & 0x0F) << 12) |
                         (static_cast<unsigned>(text[1] & 0x3F) << 6) |
                         static_cast<unsigned>(text[2] & 0x3F);
  const bool hiding = (value >= 0x200B && value <= 0x200F) || value == 0x2028 || value == 0x2029 ||
                      (value >= 0x202A && value <= 0x202E) ||
                      (value >= 0x2066 && value <= 0x2069) || value == 0xFEFF;
  return hiding ? value : 0;
}

void appendEscape(std::string* out, const char* prefix, unsigned char value) {
  out->append(prefix);
  out->push_back(HexDigits[value >> 4]);
  out->push_back(HexDigits[value & 0x0F]);
}

}  // namespace

std::string PrintableText::escape(const char* text) {
  std::string out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    if (*p < 0x20 || *p == 0x7F) {
      appendEscape(&out, "\\x", *p++);
      continue;
    }
    if (*p < 0x80) {
      out.push_back(static_cast<char>(*p++));
      continue;
    }
    const size_t length = sequenceLength(p);
    if (length == 0) {
      // Only one byte is consumed, so what follows is decoded afresh: C3 41 becomes \xC3 and then
      // A.
      appendEscape(&out, "\\x", *p++);
    } else if (length == 2 && p[0] == 0xC2 && p[1] <= 0x9F) {
      appendEscape(&out, "\\u00", p[1]);
      p += 2;
    } else if (const unsigned hiding = length == 3 ? hidingCodePoint(p) : 0) {
      appendEscape(&out, "\\u", static_cast<unsigned char>(hiding >> 8));
      appendEscape(&out, "", static_cast<unsigned char>(hiding & 0xFF));
      p += 3;
    } else {
      out.append(reinterpret_cast<const char*>(p), length);
      p += length;
    }
  }
  return out;
}

bool PrintableText::hasControl(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0;) {
    if (*p < 0x20 || *p == 0x7F) return true;
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const size_t length = sequenceLength(p);
    // A malformed byte counts as a control here, since escape() rewrites it too; hiding characters
    // are left to hasHiddenDirection.
    if (length == 0 || (length == 2 && p[0] == 0xC2 && p[1] <= 0x9F)) return true;
    p += length;
  }
  return false;
}

bool PrintableText::hasHiddenDirection(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0;) {
    const size_t length = *p < 0x80 ? 1 : sequenceLength(p);
    if (length == 0) {
      ++p;
      continue;
    }
    if (length == 3 && hidingCodePoint(p) != 0) return true;
    p += length;
  }
  return false;
}
