#include "updater/IgnoreList.h"

#include "platform/AsciiCase.h"

IgnoreList::IgnoreList(const std::vector<const char*>& names) {
  names_.reserve(names.size());
  for (const char* name : names) names_.insert(fold(name));
}

bool IgnoreList::contains(const char* title) const { return names_.count(fold(title)) != 0; }

// Two texts are AsciiCase::equal exactly when their folds are the same bytes.
std::string IgnoreList::fold(const char* text) {
  std::string folded(text);
  for (char& c : folded) c = AsciiCase::toLower(c);
  return folded;
}
