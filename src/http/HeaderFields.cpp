/*
 * Collects a field's values in one pass over the raw header bytes, hopping from line end to line
 * end, and getFirst takes the front of that list.
 */
#include "http/HeaderFields.h"

#include <cstring>

#include "platform/AsciiCase.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> HeaderFields::getValues(const char* header, unsigned length,
                                                 const char* name) {
  std::vector<std::string> values;
  const std::string field = std::string(name) + ":";
  const char* end = header + length;
  // Starting at the first LF leaves the status line out of the search.
  const char* line = static_cast<const char*>(std::memchr(header, '\n', length));
  // The step past the LF comes before the end test, so a header whose last byte is LF ends the
  // loop without a read beyond it.
  while (line != nullptr && ++line < end) {
    const char* stop = line;
    while (stop < end && *stop != '\r' && *stop != '\n') ++stop;
    if (AsciiCase::startsWith(line, stop, field.c_str())) {
      const char* first = line + field.size();
      const char* last = stop;
      while (first < last && isBlank(*first)) ++first;
      while (last > first && isBlank(last[-1])) --last;
      values.emplace_back(first, static_cast<size_t>(last - first));
    }
    line = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
  }
  return values;
}

std::string HeaderFields::getFirst(const char* header, unsigned length, const char* name) {
  std::vector<std::string> values = getValues(header, length, name);
  return values.empty() ? std::string() : values.front();
}
