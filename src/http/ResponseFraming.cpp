#include "http/ResponseFraming.h"

#include <cstring>
#include <vector>

#include "platform/AsciiCase.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The value of the header line that begins at `line` with the field `name`
// (lower case, colon included), blanks taken off both ends; false when the
// line is another field.
bool fieldValue(const char* line, const char* end, const char* name, std::string* value) {
  if (!AsciiCase::startsWith(line, end, name)) return false;
  const char* p = line + std::strlen(name);
  const char* stop = p;
  while (stop < end && *stop != '\r' && *stop != '\n') ++stop;
  while (p < stop && isBlank(*p)) ++p;
  while (stop > p && isBlank(stop[-1])) --stop;
  value->assign(p, static_cast<size_t>(stop - p));
  return true;
}

// A run of decimal digits that fits in 64 bits, nothing else.
bool parseDecimal(const std::string& text, uint64_t* value) {
  if (text.empty()) return false;
  uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (result > (UINT64_MAX - digit) / 10) return false;
    result = result * 10 + digit;
  }
  *value = result;
  return true;
}

// Splits a comma-separated list into its elements, blanks trimmed, empty
// ones kept (so that "5," is no plain length).
std::vector<std::string> splitList(const std::string& list) {
  std::vector<std::string> elements;
  size_t start = 0;
  while (true) {
    size_t comma = list.find(',', start);
    const size_t stop = comma == std::string::npos ? list.size() : comma;
    size_t first = start;
    size_t last = stop;
    while (first < last && isBlank(list[first])) ++first;
    while (last > first && isBlank(list[last - 1])) --last;
    elements.push_back(list.substr(first, last - first));
    if (comma == std::string::npos) return elements;
    start = comma + 1;
  }
}

// Folds the values of one Content-Length line into *length; false when one of
// them is no plain decimal or differs from one seen before.
bool takeLengths(const std::string& value, bool* seen, uint64_t* length) {
  for (const std::string& element : splitList(value)) {
    uint64_t parsed = 0;
    if (!parseDecimal(element, &parsed)) return false;
    if (*seen && parsed != *length) return false;
    *seen = true;
    *length = parsed;
  }
  return true;
}

// Appends the non-empty elements of a comma-separated list, blanks trimmed.
void splitCodings(const std::string& list, std::vector<std::string>* codings) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    size_t first = start;
    size_t last = comma;
    while (first < last && isBlank(list[first])) ++first;
    while (last > first && isBlank(list[last - 1])) --last;
    if (last > first) codings->push_back(list.substr(first, last - first));
    start = comma + 1;
  }
}

}  // namespace

ResponseFraming::ResponseFraming(const char* header, unsigned length) {
  const char* end = header + length;
  bool haveLength = false;
  bool lengthValid = true;
  std::vector<std::string> codings;
  std::string value;
  const char* line = static_cast<const char*>(std::memchr(header, '\n', length));
  while (line != nullptr && ++line < end) {
    if (fieldValue(line, end, "transfer-encoding:", &value)) {
      splitCodings(value, &codings);
    } else if (lengthValid && fieldValue(line, end, "content-length:", &value)) {
      lengthValid = takeLengths(value, &haveLength, &contentLength_);
    }
    line = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
  }
  if (!codings.empty()) {
    // Only chunked, applied once and last, is understood.
    for (size_t i = 0; i < codings.size(); ++i) {
      if (i + 1 < codings.size() || !AsciiCase::equal(codings[i].c_str(), "chunked")) {
        kind_ = Kind::Unsupported;
        unsupportedCoding_ = codings[i];
        return;
      }
    }
    kind_ = Kind::Chunked;
    return;
  }
  if (!lengthValid) {
    kind_ = Kind::MalformedLength;
    contentLength_ = 0;
  } else if (haveLength) {
    kind_ = Kind::ContentLength;
  }
}
