#pragma once

// Reads the values of one field from a response header.
//
// Field names are matched without regard to ASCII letter case; a value is
// taken with the blanks around it off. Lines end in LF (a CR before it is not
// part of the value).

#include <string>
#include <vector>

class HeaderFields {
 public:
  // The values of every line of field `name` (without its colon) in the
  // `length` header bytes at `header` (the status line first, not
  // terminated), in order.
  static std::vector<std::string> getValues(const char* header, unsigned length, const char* name);

  // The first of those values, or empty when the field is not there.
  static std::string getFirst(const char* header, unsigned length, const char* name);
};
