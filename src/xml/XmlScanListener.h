#pragma once

// What XmlStreamScanner reports while it reads a file: elements as they open
// and close, with their depth (the root is 1), and the character data between
// them (text, CDATA and the text of expanded entities, in document order;
// comments and processing instructions are not reported). Names and text are
// UTF-16 and valid only during the call.

#include <cstddef>

class XmlScanListener {
 public:
  virtual ~XmlScanListener() = default;
  virtual void startElement(const char16_t* qualifiedName, unsigned depth) = 0;
  virtual void endElement(unsigned depth) = 0;
  virtual void characters(const char16_t* text, size_t length) = 0;
};
