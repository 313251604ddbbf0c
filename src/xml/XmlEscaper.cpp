/*
 * Turns UTF-16 text into UTF-8 with XML escapes. append() decides for each unit whether it needs
 * escaping, writes it as an entity, a character reference or plain UTF-8 bytes into a local
 * buffer, and empties that buffer into the string whenever it fills. isWritable11() is a separate
 * test that append() does not make, so a caller has to ask for it.
 */
#include "xml/XmlEscaper.h"

#include <xercesc/util/XMLChar.hpp>

namespace {

bool isHighSurrogate(XMLCh unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

void XmlEscaper::append(std::string& out, const XMLCh* text, size_t length, Escapes escapes,
                        bool version11) {
  // At most six bytes a unit ("&quot;", "&#x9F;", or a pair's four), put
  // together a piece at a time.
  constexpr size_t PieceUnits = 512;
  // The fill test before each unit lets at most 3071 bytes stand, and one unit adds at most 6, so
  // no more than 3077 of the 3080 bytes are used.
  char piece[PieceUnits * 6 + 8];
  char* cursor = piece;
  for (size_t index = 0; index < length; ++index) {
    if (cursor - piece >= static_cast<std::ptrdiff_t>(PieceUnits * 6)) {
      out.append(piece, static_cast<size_t>(cursor - piece));
      cursor = piece;
    }
    const XMLCh unit = text[index];
    bool escaped = false;
    if (escapes != Escapes::None) {
      // A parser would turn a bare carriage return into a line feed, so it is escaped in texts and
      // attribute values alike.
      if (unit == u'&' || unit == u'<' || unit == u'\r') {
        escaped = true;
      } else if (escapes == Escapes::Text) {
        escaped = unit == u'>';
      } else {
        // Attribute value normalization would turn a bare line feed or tab into a space.
        escaped = unit == u'"' || unit == u'\n' || unit == u'\t';
      }
      if (!escaped && version11 && (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F))) {
        escaped = xercesc::XMLChar1_1::isControlChar(unit, 0) &&
                  !xercesc::XMLChar1_1::isWhitespace(unit, 0);
      }
    }
    if (escaped) {
      const char* entity = nullptr;
      switch (unit) {
        case u'&':
          entity = "&amp;";
          break;
        case u'<':
          entity = "&lt;";
          break;
        case u'>':
          entity = "&gt;";
          break;
        case u'"':
          entity = "&quot;";
          break;
        default:
          break;
      }
      if (entity != nullptr) {
        while (*entity != 0) *cursor++ = *entity++;
      } else {
        static const char Digits[] = "0123456789ABCDEF";
        *cursor++ = '&';
        *cursor++ = '#';
        *cursor++ = 'x';
        // Only units up to 0x9F get here, so two digits are enough; a tab needs one and becomes
        // &#x9;.
        if (unit >= 0x10) *cursor++ = Digits[(unit >> 4) & 0xF];
        *cursor++ = Digits[unit & 0xF];
        *cursor++ = ';';
      }
    } else if (unit < 0x80) {
      *cursor++ = static_cast<char>(unit);
    } else if (unit < 0x800) {
      *cursor++ = static_cast<char>(0xC0 | (unit >> 6));
      *cursor++ = static_cast<char>(0x80 | (unit & 0x3F));
    } else if (isHighSurrogate(unit) && index + 1 < length && text[index + 1] >= 0xDC00 &&
               text[index + 1] <= 0xDFFF) {
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
      const unsigned long point = 0x10000 + ((static_cast<unsigned long>(unit) - 0xD800) << 10) +
                                  (text[index + 1] - 0xDC00);
      *cursor++ = static_cast<char>(0xF0 | (point >> 18));
      *cursor++ = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
      *cursor++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      *cursor++ = static_cast<char>(0x80 | (point & 0x3F));
      ++index;
    } else {
      *cursor++ = static_cast<char>(0xE0 | (unit >> 12));
      *cursor++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      *cursor++ = static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  out.append(piece, static_cast<size_t>(cursor - piece));
}

// What an XML 1.0 file holds, the reader has checked already; 1.1 lets
// character references name characters that its text may not hold.
bool XmlEscaper::isWritable11(const XMLCh* text, size_t length) {
  for (size_t index = 0; index < length; ++index) {
    const XMLCh unit = text[index];
    if (xercesc::XMLChar1_1::isXMLChar(unit)) continue;
    if (!isHighSurrogate(unit)) return false;
    // A high surrogate at the very end has no partner and fails here.
    if (++index >= length) return false;
    if (!xercesc::XMLChar1_1::isXMLChar(unit, text[index])) return false;
  }
  return true;
}
