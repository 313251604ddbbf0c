/*
 * Compares texts byte by byte, folding only the letters A to Z.
 */
#include "platform/AsciiCase.h"

bool AsciiCase::equal(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (toLower(*a) != toLower(*b)) return false;
  }
  // Equal only when both texts end together: "ab" against "ABC" stops with NUL against 'C'.
  return *a == *b;
}

bool AsciiCase::startsWith(const char* text, const char* end, const char* prefix) {
  for (; *prefix != '\0'; ++prefix, ++text) {
    if (text >= end || toLower(*text) != toLower(*prefix)) return false;
  }
  return true;
}
