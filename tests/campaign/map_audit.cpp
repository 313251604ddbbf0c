// Audits a save folder of campaign maps (CampaignMap): every map must be one
// complete version, stamped with that version. Prints one line per entry:
//
//   map NAME VERSION      complete and stamped with its own version
//   broken NAME REASON    not XML, unstamped, cut short, or stamped wrongly
//   leftover NAME         anything that is not named like a map
//
// and a last line "complete N broken B leftovers L". Exits 1 when a map is
// broken, 2 when the folder cannot be read.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "CampaignMap.h"
#include "xml/XmlDocument.h"
#include "xml/XmlElement.h"
#include "xml/XmlLibrary.h"

namespace {

bool readNumber(XmlElement* parent, const char* name, int* value) {
  XmlElement* element = parent != nullptr ? parent->findChild(name, 0) : nullptr;
  return element != nullptr && element->getText(*value);
}

// Empty when the map is complete and stamped with its version (into *version).
std::string judge(const std::string& path, int* version) {
  XmlDocument document(path.c_str());
  XmlElement* root = document.parse() ? document.getRootElement() : nullptr;
  if (root == nullptr) return "not-xml";
  int stamp = 0;
  if (!readNumber(root->findChild("meta", 0), "version", &stamp)) return "unstamped";
  XmlElement* data = root->findChild("data", 0);
  int own = 0;
  int rows = 0;
  if (!readNumber(data, "v", &own) || !readNumber(data, "end", &rows)) return "cut";
  int counted = 0;
  for (unsigned i = 0; i < data->getChildCount(); ++i) {
    char tag[3];
    data->getChild(i)->getTagName(tag, sizeof tag);
    if (std::string(tag) == "r") ++counted;
  }
  if (counted != rows) return "cut";
  if (stamp != own) return "stamp-" + std::to_string(stamp) + "-of-version-" + std::to_string(own);
  *version = own;
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: map_audit FOLDER\n");
    return 2;
  }
  if (!XmlLibrary::initialize()) return 2;
  std::error_code error;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1], error)) {
    names.push_back(entry.path().filename().string());
  }
  if (error) return 2;
  std::sort(names.begin(), names.end());

  unsigned complete = 0, broken = 0, leftovers = 0;
  for (const std::string& name : names) {
    if (!CampaignMap::isTitle(name)) {
      std::printf("leftover %s\n", name.c_str());
      ++leftovers;
      continue;
    }
    int version = 0;
    const std::string reason = judge(std::string(argv[1]) + "/" + name, &version);
    if (reason.empty()) {
      std::printf("map %s %d\n", name.c_str(), version);
      ++complete;
    } else {
      std::printf("broken %s %s\n", name.c_str(), reason.c_str());
      ++broken;
    }
  }
  std::printf("complete %u broken %u leftovers %u\n", complete, broken, leftovers);
  return broken > 0 ? 1 : 0;
}
