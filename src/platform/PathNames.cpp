/*
 * Finds the last separator in one scan; the name and the folder are both cut at that position.
 */
#include "platform/PathNames.h"

// The separators themselves are in PathNamesPosix.cpp or PathNamesWindows.cpp.

size_t PathNames::nameStart(const char* path) {
  size_t start = 0;
  for (size_t i = 0; path[i] != '\0'; ++i) {
    if (isSeparator(path[i])) start = i + 1;
  }
  return start;
}

std::string PathNames::nameOf(const std::string& path) { return path.substr(nameStart(path)); }

std::string PathNames::folderOf(const std::string& path) {
  const size_t start = nameStart(path);
  if (start == 0) return ".";
  // For "/name" the cut below would give an empty string, not the root.
  if (start == 1) return "/";
  // Leaves the separator out: "a/b" has start 2 and gives "a".
  return path.substr(0, start - 1);
}

std::string PathNames::join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && isSeparator(folder.back())) return folder + name;
  return folder + Separator + name;
}
