#pragma once

// Bytes of a document that a reader pulls as it parses, from wherever they
// come (a download on its way, for one): the pulled counterpart of a file.

#include <cstddef>

class XmlByteSource {
 public:
  virtual ~XmlByteSource() = default;
  // Fills `buffer` with up to `size` next bytes and returns their count;
  // fewer than `size` only at the end (0 once it is reached), as a file
  // read would, so the reader sees the same pieces it sees from a file.
  virtual size_t read(char* buffer, size_t size) = 0;
};
