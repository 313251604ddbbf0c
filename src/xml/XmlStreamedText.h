#pragma once

// The text of one element as XmlStreamScanner reports it, in pieces, read the
// way XmlElement::getText reads the element's whole text: into a buffer (the
// text converted to the local code page, cut to size - 1 bytes) or as a
// number (strtol with base 0, 0 to 2147483647). Only as much of the text is
// kept as the largest buffer it is read into needs, and the number is read as
// the pieces come, so a text of any length costs a fixed amount of memory.
//
// The XML library must be started first.

#include <cstddef>
#include <string>

#include "xml/XmlNumberReader.h"

class XmlStreamedText {
 public:
  XmlStreamedText() = default;

  // Starts a new text that will be read into buffers of at most
  // `largestBufferSize` bytes.
  void start(int largestBufferSize);
  // Adds the next piece of the text.
  void append(const char16_t* text, size_t length);

  // What XmlElement::getText(buffer, size) gives for the whole text, for a
  // `size` up to the one given to start().
  void copyTo(char* buffer, int size) const;
  // What XmlElement::getText(unsigned&) gives: true and the number, or false
  // (and `value` unchanged) when the text does not read as one.
  bool readNumber(unsigned& value) const;

 private:
  std::u16string kept_;
  size_t keptLimit_ = 0;
  XmlNumberReader number_;
};
