/*
 * Turns a link into a map file in steps: follow links to the real file, clear leftovers beside it,
 * open the body, let MapWriter make a plain and, if it can, a stamped copy, then place the copy
 * its outcome picks. Links come first because the real path names the folder that is cleaned and
 * locked. A failure at any step leaves its message in errorText_ and ends the install.
 */
#include "updater/MapInstaller.h"

#include <cstdio>
#include <vector>

#include "http/HttpFetcher.h"
#include "http/StagedFile.h"
#include "platform/FileSystem.h"
#include "platform/FolderLock.h"
#include "platform/PathNames.h"
#include "platform/TempFiles.h"
#include "updater/MapStampReader.h"
#include "updater/MapWriter.h"
#include "updater/ProtectedNames.h"

namespace {

constexpr const char* NotAMapText = "Downloaded file is not a map (not well-formed XML)";
constexpr const char* WebPageText = "Downloaded file is not a map (a web page)";
constexpr const char* NotWritableText = "Downloaded map cannot be written back as XML";
constexpr const char* WriteFailedText = "Failed writing destination file";
constexpr const char* OpenFailedText = "Unable to write destination file";
constexpr const char* LinkFailedText = "Unable to follow the link to the map";

}  // namespace

MapInstaller::MapInstaller(HttpFetcher* fetcher)
    : fetcher_(fetcher),
      writer_(std::make_unique<MapWriter>()),
      stampReader_(std::make_unique<MapStampReader>()) {
  errorText_[0] = '\0';
}

// Defined here, where MapWriter and MapStampReader are complete types; the header only declares
// them, and unique_ptr cannot delete an incomplete type.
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

  std::unique_ptr<HttpBody> body = fetcher_->openBody(link, check);
  if (body == nullptr) {
    setErrorText(fetcher_->getErrorText());
    return false;
  }
  // Opened only once the fetcher has given a body, so a link that cannot be opened creates no
  // staged file.
  StagedFile received;
  if (!received.open(realPath.c_str())) {
    setErrorText(OpenFailedText);
    return false;
  }
  StagedFile stamped;
  const MapWriter::Outcome outcome = writer_->writeBody(*body, received, version, stamped);
  body.reset();
  // A break out of this switch means a failed write or a place that returned false; both end in
  // WriteFailedText.
  switch (outcome) {
    case MapWriter::Outcome::AsItCame:
      if (place(received, realPath, version)) return true;
      break;
    case MapWriter::Outcome::Stamped:
      // The stamped map is renamed over the real file, so the map on disk is
      // never unstamped; the plain body goes when `received` does.
      if (place(stamped, realPath, version)) return true;
      break;
    case MapWriter::Outcome::DownloadFailed:
      setErrorText(fetcher_->getErrorText());
      return false;
    case MapWriter::Outcome::NotXml:
      setErrorText(NotAMapText);
      return false;
    case MapWriter::Outcome::WebPage:
      setErrorText(WebPageText);
      return false;
    case MapWriter::Outcome::NotWritable:
      setErrorText(NotWritableText);
      return false;
    case MapWriter::Outcome::WriteFailed:
      break;
  }
  setErrorText(WriteFailedText);
  return false;
}

bool MapInstaller::place(StagedFile& from, const std::string& realPath, unsigned version) {
  const std::string folder = PathNames::folderOf(realPath);
  // Held only for the read and the rename. A folder whose file system has no
  // lock is written all the same: the read just before still narrows the race.
  FolderLock lock;
  lock.lock(folder.c_str(), true);
  const int there = stampReader_->readMapVersion(realPath.c_str());
  // The sign is tested first because NoFile (-1) and NoStamp (-2) would turn into huge unsigned
  // numbers and pass for newer maps. With version 7, a stamp of 7 or 9 keeps the map there, while
  // 6, no stamp or no file goes on to the commit.
  if (there >= 0 && static_cast<unsigned>(there) >= version) {
    from.discard();
    leftAsItWas_ = true;
    return true;
  }
  return from.commit();
}

void MapInstaller::removeLeftovers(const std::string& realPath,
                                   const ProtectedNames& protectedNames) {
  const std::string folder = PathNames::folderOf(realPath);
  const std::string name = PathNames::nameOf(realPath);
  std::vector<std::string> entries;
  if (!FileSystem::listFolder(folder.c_str(), entries)) return;
  for (const std::string& entry : entries) {
    if (!TempFiles::isTempNameOf(entry, name) || protectedNames.contains(entry)) continue;
    TempFiles::removeAbandonedTempFile(PathNames::join(folder, entry).c_str());
  }
}

// Copies, so the message stays when the fetcher's own text changes; a text too long for the buffer
// is cut and still ends in NUL.
void MapInstaller::setErrorText(const char* text) {
  std::snprintf(errorText_, sizeof errorText_, "%s", text);
}
