/*
 * Formats in two passes, the first measuring and the second writing; format() only wraps its
 * arguments for formatList().
 */
#include "xml/FormattedText.h"

#include <cstdio>
#include <vector>

std::string FormattedText::format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = formatList(format, arguments);
  va_end(arguments);
  return text;
}

std::string FormattedText::formatList(const char* format, va_list arguments) {
  // vsnprintf uses up the list it is given, so measuring takes a copy and leaves `arguments` for
  // the writing pass.
  va_list measure;
  va_copy(measure, arguments);
  int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return std::string();
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
  return std::string(buffer.data(), static_cast<size_t>(length));
}
