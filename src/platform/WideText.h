#pragma once

// Paths and texts between the ANSI code page, in which the program hands
// them to the platform layer (UTF-8 through the Windows manifest), and the
// wide characters of the Windows calls. Used by the Windows implementations
// only; POSIX takes the bytes as they are.

#include <string>

class WideText {
 public:
  // Empty on a text that does not convert.
  static std::wstring widen(const char* text);
  // Empty on a text that does not convert.
  static std::string narrow(const wchar_t* text);
};
