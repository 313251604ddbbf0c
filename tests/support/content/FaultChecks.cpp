/*
 * Builds feed item XML and finds unexpected names in a folder.
 */
#include "support/content/FaultChecks.h"

#include <filesystem>

// Title and link are inserted unescaped, so they must already be valid XML text.
std::string feedItem(const std::string& title, const std::string& link, int version) {
  return "<item><title>" + title + "</title><link>" + link + "</link><version>" +
         std::to_string(version) + "</version></item>";
}

std::set<std::string> strayEntries(const std::string& folder,
                                   const std::set<std::string>& expected) {
  std::set<std::string> stray;
  // Not recursive: a subfolder counts by its own name only.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (expected.count(name) == 0) stray.insert(name);
  }
  return stray;
}
