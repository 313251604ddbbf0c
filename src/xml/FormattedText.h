#pragma once

// printf-style formatting into a string of whatever length the result needs,
// for the number and formatted writers of elements and attributes.

#include <cstdarg>
#include <string>

class FormattedText {
 public:
  static std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static std::string formatList(const char* format, va_list arguments);
};
