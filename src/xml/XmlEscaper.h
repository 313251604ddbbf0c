#pragma once

// How the library's serializer writes a text into UTF-8 (pretty printing,
// defaults kept), without a tree: which characters of a name, a text or an
// attribute value it escapes and how, and which texts it cannot write at all
// in the document's XML version. XmlStreamWriter writes every text through it.

#include <xercesc/util/XercesDefs.hpp>

#include <cstddef>
#include <string>

class XmlEscaper {
 public:
  // The serializer's escapes: none (names, comments, processing
  // instructions, CDATA sections), those of character data, those of
  // attribute values.
  enum class Escapes { None, Text, Attribute };

  XmlEscaper() = delete;

  // Appends `length` UTF-16 units of `text` to `out` as the formatter writes
  // them: with escapes, the entity of & < > " and a character reference
  // (upper-case hexadecimal) for the rest of the escaped characters, which in
  // XML 1.1 (`version11`) include the control characters but the white space
  // ones; everything else in UTF-8. A surrogate without its partner is
  // written as one character of three bytes.
  static void append(std::string& out, const XMLCh* text, size_t length, Escapes escapes,
                     bool version11);
  // False when `text` holds a character that the XML version cannot carry,
  // which makes the serializer refuse the node. An XML 1.0 text the reader
  // has read is always writable.
  static bool isWritable(const XMLCh* text, size_t length, bool version11) {
    return !version11 || isWritable11(text, length);
  }

 private:
  static bool isWritable11(const XMLCh* text, size_t length);
};
