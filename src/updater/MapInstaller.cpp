#include "updater/MapInstaller.h"

#include <cstdio>
#include <vector>

#include "http/HttpFetcher.h"
#include "platform/FileSystem.h"
#include "updater/FeedUpdater.h"
#include "xml/XmlDocument.h"
#include "xml/XmlElement.h"

namespace {

constexpr const char* NotAMapText = "Downloaded file is not a map (not well-formed XML)";
constexpr const char* WriteFailedText = "Failed writing destination file";
constexpr const char* LinkFailedText = "Unable to follow the link to the map";

}  // namespace

MapInstaller::MapInstaller(HttpFetcher* fetcher) : fetcher_(fetcher) { errorText_[0] = '\0'; }

bool MapInstaller::install(const char* link, const char* mapPath, unsigned version,
                           const ProtectedName& isProtected) {
  std::string realPath;
  if (!FileSystem::resolveLinks(mapPath, realPath)) {
    setErrorText(LinkFailedText);
    return false;
  }
  removeLeftovers(realPath, isProtected);

  std::string temporaryPath;
  if (!fetcher_->downloadToTemporary(link, realPath.c_str(), temporaryPath)) {
    setErrorText(fetcher_->getErrorText());
    return false;
  }

  XmlDocument map(temporaryPath.c_str());
  XmlElement* root = map.parse() ? map.getRootElement() : nullptr;
  if (root == nullptr) {
    FileSystem::removeFile(temporaryPath.c_str());
    setErrorText(NotAMapText);
    return false;
  }
  XmlElement* meta = root->findChild("meta", 0);
  bool placed;
  if (meta == nullptr) {
    placed = FileSystem::replaceFile(temporaryPath.c_str(), realPath.c_str());
    if (placed) return true;
  } else {
    // The stamped map is written beside the real file and renamed over it, so
    // the map on disk is never unstamped; the plain body is dropped after. A
    // body staged elsewhere is stamped where it lies and written into place.
    FeedUpdater::stampMeta(meta, version);
    const bool staged = !FileSystem::isBeside(temporaryPath.c_str(), realPath.c_str());
    map.setFileName(staged ? temporaryPath.c_str() : realPath.c_str());
    placed = map.write() &&
             (!staged || FileSystem::replaceFile(temporaryPath.c_str(), realPath.c_str()));
  }
  if (!placed) setErrorText(WriteFailedText);
  FileSystem::removeFile(temporaryPath.c_str());
  return placed;
}

void MapInstaller::removeLeftovers(const std::string& realPath, const ProtectedName& isProtected) {
  const size_t slash = realPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : realPath.substr(0, slash);
  const std::string name = slash == std::string::npos ? realPath : realPath.substr(slash + 1);
  std::vector<std::string> entries;
  if (!FileSystem::listFolder(folder.c_str(), entries)) return;
  for (const std::string& entry : entries) {
    if (!FileSystem::isTempNameOf(entry, name) || isProtected(entry)) continue;
    FileSystem::removeAbandonedTempFile((folder + "/" + entry).c_str());
  }
}

void MapInstaller::setErrorText(const char* text) {
  std::snprintf(errorText_, sizeof errorText_, "%s", text);
}
