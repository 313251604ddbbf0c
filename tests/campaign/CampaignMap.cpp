/*
 * Builds map texts that carry their own row count at the end, and makes and checks the names they
 * are saved under.
 */
#include "CampaignMap.h"

#include <cstdio>

std::string CampaignMap::make(unsigned version, size_t bytes) {
  static const char row[] = "<r>0123456789abcdef</r>";
  std::string map = "<map><meta></meta><data><v>" + std::to_string(version) + "</v>";
  unsigned rows = 0;
  // Adds a row only while it and the closing tags, 24 characters plus the count's digits, still
  // fit.
  while (map.size() + sizeof row + 32 < bytes) {
    map += row;
    ++rows;
  }
  return map + "<end>" + std::to_string(rows) + "</end></data></map>";
}

std::string CampaignMap::title(unsigned index) {
  char name[32];
  std::snprintf(name, sizeof name, "map-%03u.xml", index);
  return name;
}

bool CampaignMap::isTitle(const std::string& name) {
  if (name.size() != 11 || name.compare(0, 4, "map-") != 0) return false;
  for (size_t i = 4; i < 7; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return name.compare(7, 4, ".xml") == 0;
}
