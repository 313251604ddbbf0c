#pragma once

// Bodies as a server sends them compressed, made with zlib, for the tests of
// content decoding.

#include <string>

class Compressed {
 public:
  enum class Form { Gzip, ZlibDeflate, RawDeflate };

  // `text` compressed in `form` at zlib's default level.
  static std::string of(const std::string& text, Form form);
};
