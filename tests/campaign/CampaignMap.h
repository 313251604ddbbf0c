#pragma once

// The map files of the fault campaign: version `version` of a map carries its
// version inside and its number of rows at its end, so that a reader can tell
// a complete copy of one version from a cut or mixed one.
//
//   <map><meta></meta><data><v>VERSION</v><r>...</r>...<end>ROWS</end></data></map>

#include <cstddef>
#include <string>

class CampaignMap {
 public:
  // A map of about `bytes` bytes, written compactly (a stamp write lays it out
  // again, about half as large again).
  static std::string make(unsigned version, size_t bytes);

  // The campaign's name of map `index`: map-007.xml.
  static std::string title(unsigned index);
  // Whether `name` has the shape of title().
  static bool isTitle(const std::string& name);
};
