/*
 * Builds its XML maps as plain strings, one heavy in entity references and one in depth.
 */
#include "support/content/HostileXml.h"

std::string entityBombMap() {
  std::string document = "<!DOCTYPE map [<!ENTITY e \"" + std::string(20000, 'x') + "\">]>";
  document += "<map><meta></meta><data>";
  for (int i = 0; i < 20000; ++i) document += "&e;";
  return document + "</data></map>";
}

std::string deeplyNestedMap(int levels) {
  std::string document = "<map><meta></meta>";
  // Each level takes 7 bytes, <a> and </a>; the closing </map> takes the other 6.
  document.reserve(document.size() + static_cast<size_t>(levels) * 7 + 6);
  for (int i = 0; i < levels; ++i) document += "<a>";
  for (int i = 0; i < levels; ++i) document += "</a>";
  return document + "</map>";
}
