#include "updater/MapInstaller.h"

#include <cstdio>
#include <vector>

#include "http/HttpFetcher.h"
#include "platform/FileSystem.h"
#include "platform/FolderLock.h"
#include "platform/TempFiles.h"
#include "updater/MapStampReader.h"
#include "updater/MapWriter.h"
#include "updater/ProtectedNames.h"

namespace {

constexpr const char* NotAMapText = "Downloaded file is not a map (not well-formed XML)";
constexpr const char* WebPageText = "Downloaded file is not a map (a web page)";
constexpr const char* NotWritableText = "Downloaded map cannot be written back as XML";
constexpr const char* WriteFailedText = "Failed writing destination file";
constexpr const char* LinkFailedText = "Unable to follow the link to the map";

}  // namespace

MapInstaller::MapInstaller(HttpFetcher* fetcher)
    : fetcher_(fetcher),
      writer_(std::make_unique<MapWriter>()),
      stampReader_(std::make_unique<MapStampReader>()) {
  errorText_[0] = '\0';
}

MapInstaller::~MapInstaller() = default;

bool MapInstaller::install(const char* link, const char* mapPath, unsigned version,
                           const ProtectedNames& protectedNames, BodyCheck* check) {
  leftAsItWas_ = false;
  std::string realPath;
  if (!FileSystem::resolveLinks(mapPath, realPath)) {
    setErrorText(LinkFailedText);
    return false;
  }
  removeLeftovers(realPath, protectedNames);

  std::string temporaryPath;
  if (!fetcher_->downloadToTemporary(link, realPath.c_str(), temporaryPath, check)) {
    setErrorText(fetcher_->getErrorText());
    return false;
  }

  // A body staged elsewhere (the map's folder takes no new file) is stamped
  // where it lies and written into the map in place by replaceFile.
  const bool staged = !FileSystem::isBeside(temporaryPath.c_str(), realPath.c_str());
  std::string stampedPath;
  const MapWriter::Outcome outcome =
      writer_->write(temporaryPath.c_str(), staged ? temporaryPath.c_str() : realPath.c_str(),
                     version, stampedPath);
  bool placed = false;
  switch (outcome) {
    case MapWriter::Outcome::AsItCame:
      placed = place(temporaryPath, realPath, version);
      if (placed) return true;
      setErrorText(WriteFailedText);
      break;
    case MapWriter::Outcome::Stamped:
      // The stamped map was written beside the real file and is renamed over
      // it, so the map on disk is never unstamped; the plain body goes after.
      placed = place(stampedPath, realPath, version);
      if (!placed) {
        FileSystem::removeFile(stampedPath.c_str());
        setErrorText(WriteFailedText);
      }
      break;
    case MapWriter::Outcome::NotXml:
      setErrorText(NotAMapText);
      break;
    case MapWriter::Outcome::WebPage:
      setErrorText(WebPageText);
      break;
    case MapWriter::Outcome::NotWritable:
      setErrorText(NotWritableText);
      break;
    case MapWriter::Outcome::WriteFailed:
      setErrorText(WriteFailedText);
      break;
  }
  FileSystem::removeFile(temporaryPath.c_str());
  return placed;
}

bool MapInstaller::place(const std::string& from, const std::string& realPath, unsigned version) {
  const size_t slash = realPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : realPath.substr(0, slash + 1);
  // Held only for the read and the rename. A folder whose file system has no
  // lock is written all the same: the read just before still narrows the race.
  FolderLock lock;
  lock.lock(folder.c_str(), true);
  const int there = stampReader_->readMapVersion(realPath.c_str());
  if (there >= 0 && static_cast<unsigned>(there) >= version) {
    FileSystem::removeFile(from.c_str());
    leftAsItWas_ = true;
    return true;
  }
  return FileSystem::replaceFile(from.c_str(), realPath.c_str());
}

void MapInstaller::removeLeftovers(const std::string& realPath,
                                   const ProtectedNames& protectedNames) {
  const size_t slash = realPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : realPath.substr(0, slash);
  const std::string name = slash == std::string::npos ? realPath : realPath.substr(slash + 1);
  std::vector<std::string> entries;
  if (!FileSystem::listFolder(folder.c_str(), entries)) return;
  for (const std::string& entry : entries) {
    if (!TempFiles::isTempNameOf(entry, name) || protectedNames.contains(entry)) continue;
    TempFiles::removeAbandonedTempFile((folder + "/" + entry).c_str());
  }
}

void MapInstaller::setErrorText(const char* text) {
  std::snprintf(errorText_, sizeof errorText_, "%s", text);
}
