#pragma once

// Where XmlStreamWriter puts the bytes it writes. A target may stop wanting
// them part way (isDiscarding): the writer then stops formatting and the copy
// ends incomplete, to be made again into a fresh target.

#include <cstddef>

class XmlWriteTarget {
 public:
  virtual ~XmlWriteTarget() = default;
  // False when the bytes could not be taken; the copy then fails.
  virtual bool write(const char* bytes, size_t size) = 0;
  virtual bool isDiscarding() const = 0;
};
