#include "updater/FeedItemRules.h"

#include <cstring>

#include "platform/AsciiCase.h"
#include "platform/FileSystem.h"
#include "platform/PathNames.h"
#include "updater/PrintableText.h"
#include "updater/ProgramFiles.h"

namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// True when the component [begin, end) is empty or made of dots and blanks
// only: ".", "..", and the forms Windows trims down to them ("...", ".. ").
bool isDotComponent(const char* begin, const char* end) {
  for (const char* p = begin; p != end; ++p) {
    if (*p != '.' && *p != ' ') return false;
  }
  return true;
}

// True when `mapPath` names a file of the folder `ownFolder` whose name
// `isOwnName` takes: the same file as `ownFolder`/`ownName` (links followed,
// so also a link to it, or another letter case where the file system ignores
// it), or a name `isOwnName` takes in that folder (which also catches a file
// that is not there yet).
template <typename NameTest>
bool namesFileIn(const char* mapPath, const std::string& ownFolder, const char* ownName,
                 NameTest isOwnName) {
  const std::string own = PathNames::join(ownFolder, ownName);
  if (FileSystem::isSameFile(mapPath, own.c_str())) return true;
  std::string resolved;
  if (!FileSystem::resolveLinks(mapPath, resolved)) return false;
  if (!isOwnName(PathNames::nameOf(resolved).c_str())) return false;
  return FileSystem::isSameFile(PathNames::folderOf(resolved).c_str(),
                                ownFolder.empty() ? "/" : ownFolder.c_str());
}

bool namesFileIn(const char* mapPath, const std::string& ownFolder, const char* ownName) {
  return namesFileIn(mapPath, ownFolder, ownName,
                     [ownName](const char* name) { return AsciiCase::equal(name, ownName); });
}

}  // namespace

std::string FeedItemRules::describePassOver(const char* title, const char* reason) {
  if (title[0] == '\0') return "Not downloading an item without a title";
  return "Not downloading " + PrintableText::escape(title) + ": " + reason;
}

const char* FeedItemRules::checkTitle(const char* title, size_t length) {
  if (length > static_cast<size_t>(FeedLimits::MaxTitleBytes)) return TitleTooLong;
  if (!isSafeMapTitle(title)) return TitleNotAFile;
  // A name with a line end or a terminal command in it would reach the
  // console and the folder listing as it is.
  if (PrintableText::hasControl(title)) return TitleHasControl;
  // Nor would a name that reads backwards or hides a part of itself.
  if (PrintableText::hasHiddenDirection(title)) return TitleHidesDirection;
  return nullptr;
}

const char* FeedItemRules::checkMapPath(size_t savePathLength, size_t titleLength) {
  return savePathLength + 1 + titleLength > static_cast<size_t>(FeedLimits::MaxMapPathBytes)
             ? PathTooLong
             : nullptr;
}

void FeedItemRules::makeMapPath(const std::string& savePath, const char* title, size_t titleLength,
                                char (&mapPath)[FeedLimits::MaxMapPathBytes + 1]) {
  // Copied rather than formatted: it is made for every item of every check.
  const size_t saveLength = savePath.size();
  std::memcpy(mapPath, savePath.data(), saveLength);
  mapPath[saveLength] = '/';
  std::memcpy(mapPath + saveLength + 1, title, titleLength);
  mapPath[saveLength + 1 + titleLength] = '\0';
}

const char* FeedItemRules::checkTarget(const char* mapPath, const std::string& savePath,
                                       const std::vector<std::string>& otherOwnFiles) {
  if (namesOwnFile(mapPath, savePath)) return TitleNamesOwnFile;
  for (const std::string& own : otherOwnFiles) {
    if (namesFileAt(mapPath, own)) return TitleNamesOwnFile;
  }
  return nullptr;
}

const char* FeedItemRules::checkFetch(const FeedItems::Item& item) {
  if (item.linkLength > static_cast<size_t>(FeedLimits::MaxLinkBytes)) return LinkTooLong;
  // The host's feed is wrong: a map checked against a broken value would
  // fail at every check, or be taken unchecked.
  if (item.badSha256) return Sha256Malformed;
  if (item.badSize) return SizeMalformed;
  return nullptr;
}

bool FeedItemRules::isSafeMapTitle(const char* title) {
  if (title[0] == '\0' || PathNames::isAnySeparator(title[0])) return false;
  if (isAsciiLetter(title[0]) && title[1] == ':') return false;
  const char* component = title;
  for (const char* p = title;; ++p) {
    if (*p != '\0' && !PathNames::isAnySeparator(*p)) continue;
    if (isDotComponent(component, p)) return false;
    if (*p == '\0') return true;
    component = p + 1;
  }
}

bool FeedItemRules::namesOwnFile(const char* mapPath, const std::string& savePath) {
  // The probe's other names by name only: one stands there only while
  // start-up probes.
  return namesFileIn(mapPath, ".", ProgramFiles::ConfigurationFileName) ||
         namesFileIn(mapPath, ".", ProgramFiles::FeedFileName) ||
         namesFileIn(mapPath, savePath, ProgramFiles::ProbeFileName, ProgramFiles::isProbeName);
}

bool FeedItemRules::namesFileAt(const char* mapPath, const std::string& ownPath) {
  return namesFileIn(mapPath, PathNames::folderOf(ownPath), PathNames::nameOf(ownPath).c_str());
}

bool FeedItemRules::isOwnFileName(const char* name) { return ProgramFiles::isOwnFileName(name); }

std::string FeedItemRules::listedName(const char* title) {
  const char* name = title;
  for (const char* p = title; *p != '\0'; ++p) {
    if (PathNames::isAnySeparator(*p)) name = p + 1;
  }
  std::string lower(name);
  for (char& c : lower) c = AsciiCase::toLower(c);
  return lower;
}
