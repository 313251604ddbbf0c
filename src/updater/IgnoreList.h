#pragma once

// The names of maps that are never downloaded, matched against feed titles
// without regard to ASCII letter case (AsciiCase::equal). The names are folded
// once into a hash set, so a match costs the same for ten names as for ten
// thousand.

#include <string>
#include <unordered_set>
#include <vector>

class IgnoreList {
 public:
  // Copies the NUL-terminated `names`.
  explicit IgnoreList(const std::vector<const char*>& names);

  // True when `title` equals one of the names in ASCII letter case.
  bool contains(const char* title) const;

  // The names, folded to ASCII lower case.
  const std::unordered_set<std::string>& getNames() const { return names_; }

 private:
  static std::string fold(const char* text);

  std::unordered_set<std::string> names_;
};
