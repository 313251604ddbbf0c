#pragma once

// Comparisons that ignore the letter case of ASCII only.
//
// The C library's case-insensitive compares differ by platform (strcasecmp,
// _stricmp) and follow the locale; names on the wire and in the feed are
// compared the same way everywhere.

class AsciiCase {
 public:
  static char toLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }

  // Whole NUL-terminated texts.
  static bool equal(const char* a, const char* b);

  // True when the text [text, end) begins with the NUL-terminated `prefix`.
  static bool startsWith(const char* text, const char* end, const char* prefix);
};
