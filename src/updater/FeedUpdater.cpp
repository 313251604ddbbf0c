#include "updater/FeedUpdater.h"

#include <cstdio>
#include <cstring>

#include "http/HttpFetcher.h"
#include "net/SocketFactory.h"
#include "platform/AsciiCase.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "updater/MapInstaller.h"
#include "updater/MapStamp.h"
#include "updater/MapStampReader.h"
#include "xml/XmlDocument.h"
#include "xml/XmlElement.h"

// Implementation notes. Every text of a check lives in a fixed buffer. A title
// or link that does not fit is not cut: a cut name or link points at another
// file, so such an item is passed over like an unsafe title. Texts are read
// into a buffer one byte larger than allowed, so that a text of the largest
// allowed length can be told from a longer one.

namespace {

const char FeedFileName[] = "autoupdate.xml";
const char ZeroFeedTime[] = "00-00-00 00:00:00";
const char FeedNotXmlText[] = "Feed is not valid XML";

constexpr int FeedTimeSize = 50;
constexpr int RequestUrlSize = 512;
constexpr int TitleSize = 255;
constexpr int LinkSize = 255;
constexpr int MapPathSize = 512;
// Longer than any file name, so that every listed name is protected whole.
constexpr int ListedNameSize = 1024;

// Copies at most size - 1 bytes of `source` and terminates `target`.
void copyText(char* target, const char* source, size_t size) {
  size_t length = 0;
  while (length + 1 < size && source[length] != '\0') ++length;
  std::memcpy(target, source, length);
  target[length] = '\0';
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// True when the component [begin, end) is empty or made of dots and blanks
// only: ".", "..", and the forms Windows trims down to them ("...", ".. ").
bool isDotComponent(const char* begin, const char* end) {
  for (const char* p = begin; p != end; ++p) {
    if (*p != '.' && *p != ' ') return false;
  }
  return true;
}

// A title must name a file inside the save directory. Rejected: an empty title
// (the save directory itself), a rooted one (a separator first, or a drive
// name such as "C:"), and any empty or dot component ("..", ".", a trailing
// separator). Both / and \ separate, since a Windows server would take either.
bool isSafeMapTitle(const char* title) {
  if (title[0] == '\0' || isSeparator(title[0])) return false;
  if (isAsciiLetter(title[0]) && title[1] == ':') return false;
  const char* component = title;
  for (const char* p = title;; ++p) {
    if (*p != '\0' && !isSeparator(*p)) continue;
    if (isDotComponent(component, p)) return false;
    if (*p == '\0') return true;
    component = p + 1;
  }
}

// Reads the text of `element` (empty when there is none) into `buffer`; false
// when the text is longer than size - 1 characters.
template <int size>
bool readWholeText(XmlElement* element, char (&buffer)[size]) {
  char probe[size + 1] = "";
  if (element != nullptr) element->getText(probe, size + 1);
  if (std::strlen(probe) > static_cast<size_t>(size - 1)) return false;
  copyText(buffer, probe, size);
  return true;
}

// The program's own files, which no feed item may overwrite: the
// configuration and the cached feed in the working folder, and the probe file
// that start-up makes in the save folder (driver/Configuration's names).
const char ConfigurationFileName[] = "config.xml";
const char ProbeFileName[] = "temp.dat";

// True when `mapPath` names the file `ownName` in the folder `ownFolder`: the
// same file (links followed, so also a link to it, or another letter case
// where the file system ignores it), or a name equal to `ownName` in any ASCII
// case in that folder (which also catches a file that is not there yet).
bool namesFileIn(const char* mapPath, const std::string& ownFolder, const char* ownName) {
  const std::string own = ownFolder + "/" + ownName;
  if (FileSystem::isSameFile(mapPath, own.c_str())) return true;
  std::string resolved;
  if (!FileSystem::resolveLinks(mapPath, resolved)) return false;
  const size_t slash = resolved.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
  if (!AsciiCase::equal(name.c_str(), ownName)) return false;
  std::string folder = slash == std::string::npos ? "." : resolved.substr(0, slash);
  if (folder.empty()) folder = "/";
  return FileSystem::isSameFile(folder.c_str(), ownFolder.empty() ? "/" : ownFolder.c_str());
}

// Whether a map path names one of the program's own files, whatever the save
// path and however the title spells it.
bool namesOwnFile(const char* mapPath, const std::string& savePath) {
  return namesFileIn(mapPath, ".", ConfigurationFileName) ||
         namesFileIn(mapPath, ".", FeedFileName) || namesFileIn(mapPath, savePath, ProbeFileName);
}

// The last component of a title, in ASCII lower case: the form in which
// listed names are compared with the names of leftover temporary files.
std::string listedName(const char* title) {
  const char* name = title;
  for (const char* p = title; *p != '\0'; ++p) {
    if (isSeparator(*p)) name = p + 1;
  }
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Whether a child of channel is an item. A longer tag, cut to five bytes,
// still differs from item; and since no non-ASCII letter case-folds to i, t, e
// or m, an ASCII comparison matches exactly what findChild does.
bool isItem(XmlElement* child) {
  char tagName[6];
  child->getTagName(tagName, sizeof tagName);
  return AsciiCase::equal(tagName, "item");
}

}  // namespace

static_assert(FeedUpdater::MapVersionNoFile == MapStampCache::NoFile,
              "the stamp cache retries exactly the files that cannot be opened");

struct FeedUpdater::CheckState {
  bool firstNeed = true;
  unsigned neededCount = 0;
  // Failed earlier and passed over by this walk of the cached feed.
  int postponedCount = 0;
  XmlElement* channel = nullptr;
  // Every name the feed lists, filled the first time one is asked about.
  bool listedNamesRead = false;
  std::unordered_set<std::string> listedNames;
};

FeedUpdater::FeedUpdater(unsigned frequency, unsigned fullCheckFrequency, const char* feedUrl,
                         const char* savePath, const std::vector<const char*>& ignoreList,
                         unsigned downloadsPerUpdateMax)
    : frequency_(frequency),
      lastCheckTime_(0),
      feedUrl_(feedUrl),
      savePath_(savePath),
      checkCount_(0),
      fullCheckFrequency_(fullCheckFrequency),
      ignoreList_(ignoreList),
      skippedCount_(0),
      downloadsPerUpdateMax_(downloadsPerUpdateMax),
      stampCache_([this](const char* path) { return stampReader_->readMapVersion(path); }) {
  // The fetcher holds a pointer to the factory, so the factory comes first.
  socketFactory_.reset(new SocketFactory());
  fetcher_ = std::make_unique<HttpFetcher>(socketFactory_.get());
  fetcher_->setObserver(&progressLine_);
  installer_ = std::make_unique<MapInstaller>(fetcher_.get());
  stampReader_ = std::make_unique<MapStampReader>();
  copyText(feedTime_, ZeroFeedTime, sizeof feedTime_);
}

FeedUpdater::~FeedUpdater() {
  // The factory goes first; the fetcher's destruction does not use it.
  installer_.reset();
  socketFactory_.reset();
  fetcher_.reset();
}

void FeedUpdater::SocketFactoryDeleter::operator()(SocketFactory* factory) const {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
  delete factory;
#pragma GCC diagnostic pop
}

void FeedUpdater::checkFeed() {
  // The clock never goes back, and 64 bits hold every frequency times 1000.
  const int64_t now = getClockMilliseconds();
  if (now - lastCheckTime_ <= static_cast<int64_t>(frequency_) * 1000) return;

  consolePrint("Checking RSS feed... ");
  lastCheckFailed_ = false;
  char newFeedTime[FeedTimeSize] = "";
  CheckState state;

  ++checkCount_;
  if (checkCount_ >= fullCheckFrequency_) {
    checkCount_ = 0;
    copyText(feedTime_, ZeroFeedTime, sizeof feedTime_);
  }

  // While maps are deferred the cached feed is walked again and no request is
  // made, so that the next maps in the same feed get their turn.
  const bool cachedFeed = skippedCount_ != 0;
  if (!cachedFeed) {
    char requestUrl[RequestUrlSize];
    const int length =
        std::snprintf(requestUrl, sizeof requestUrl, "%s&time=%s", feedUrl_.c_str(), feedTime_);
    if (length < 0 || length >= RequestUrlSize) {
      consolePrint("Failed\nError downloading RSS feed: %s\n", "Request URL too long");
      lastCheckTime_ = now;
      lastCheckFailed_ = true;
      return;
    }
    std::remove(FeedFileName);
    if (!fetcher_->download(requestUrl, FeedFileName)) {
      consolePrint("Failed\nError downloading RSS feed: %s\n", fetcher_->getErrorText());
      lastCheckTime_ = now;
      lastCheckFailed_ = true;
      return;
    }
    failedTitles_.clear();
    // Only a feed asked for with the zero time lists every map; an answer to
    // a later time lists what changed, and the other maps keep their entries.
    fullFeed_ = std::strcmp(feedTime_, ZeroFeedTime) == 0;
  }
  skippedCount_ = 0;

  {
    XmlDocument feed(FeedFileName);
    XmlElement* root = feed.parse() ? feed.getRootElement() : nullptr;
    // An error page or a hijacked address is a failed feed, not an empty one.
    // The next check fetches again (skippedCount_ is 0 either way, so a broken
    // cached copy is not walked again).
    if (root == nullptr) {
      consolePrint("Failed\nError downloading RSS feed: %s\n", FeedNotXmlText);
      lastCheckTime_ = now;
      lastCheckFailed_ = true;
      return;
    }
    XmlElement* channel = root->findChild("channel", 0);
    state.channel = channel;
    if (!cachedFeed) {
      MapInstaller::removeLeftovers(FeedFileName, [this, &state](const std::string& name) {
        return isProtectedName(name, &state);
      });
    }
    if (channel != nullptr) {
      XmlElement* time = channel->findChild("time", 0);
      if (time != nullptr) time->getText(newFeedTime, sizeof newFeedTime);

      // One pass over the children of channel, in document order: the same
      // items as findChild("item", n) for n = 0, 1, ..., without rescanning
      // from the first child for every n.
      const unsigned childCount = channel->getChildCount();
      if (fullFeed_) stampCache_.beginWalk();
      for (unsigned index = 0; index < childCount; ++index) {
        XmlElement* child = channel->getChild(index);
        if (isItem(child)) checkItem(child, &state);
      }
      if (fullFeed_) stampCache_.endWalk();
    }
  }

  if (state.firstNeed && state.postponedCount != 0) {
    consolePrint("Failed maps wait for the next feed download: %d\n", state.postponedCount);
  } else if (state.firstNeed) {
    consolePrint("All maps up to date!\n");
  }
  if (skippedCount_ != 0) consolePrint("Skipped downloading of %d maps\n", skippedCount_);
  copyText(feedTime_, newFeedTime, sizeof feedTime_);
  lastCheckTime_ = now;
}

void FeedUpdater::checkItem(XmlElement* item, CheckState* state) {
  char title[TitleSize];
  if (!readWholeText(item->findChild("title", 0), title)) return;
  if (isIgnored(title) || !isSafeMapTitle(title)) return;

  unsigned feedVersion = 0;
  XmlElement* version = item->findChild("version", 0);
  if (version != nullptr) version->getText(feedVersion);

  char mapPath[MapPathSize];
  const int length = std::snprintf(mapPath, sizeof mapPath, "%s/%s", savePath_.c_str(), title);
  if (length < 0 || length >= MapPathSize) return;

  const int stamped = stampCache_.readStamp(mapPath);
  if (stamped >= 0 && static_cast<unsigned>(stamped) >= feedVersion) return;
  // Asked only of a map about to be fetched: only a download overwrites.
  if (namesOwnFile(mapPath, savePath_)) return;
  // Read only for a map that may be fetched: an up-to-date one never needs it,
  // and a link too long for its buffer passes the item over either way.
  char link[LinkSize];
  if (!readWholeText(item->findChild("link", 0), link)) return;
  if (failedTitles_.count(title) != 0) {
    ++state->postponedCount;
    return;
  }

  if (state->firstNeed) {
    consolePrint("\n");
    state->firstNeed = false;
  }
  ++state->neededCount;
  if (downloadsPerUpdateMax_ > 0 && state->neededCount > downloadsPerUpdateMax_) {
    ++skippedCount_;
    return;
  }

  if (stamped == MapVersionNoStamp) {
    consolePrint("Version info not found in %s, downloading again... ", title);
  } else if (stamped == MapVersionNoFile) {
    consolePrint("Downloading %s... ", title);
  } else {
    consolePrint("Updating %s from version %d to version %d... ", title, stamped,
                 static_cast<int>(feedVersion));
  }

  // The install changes the file; nothing reads its stamp again before the
  // next check.
  stampCache_.forget(mapPath);

  // A failed download leaves the old map as it was, unstamped: stamping an
  // older file with the new version would mark it up to date for ever. The
  // next fetched feed retries it.
  auto isProtected = [this, state](const std::string& name) {
    return isProtectedName(name, state);
  };
  if (!installer_->install(link, mapPath, feedVersion, isProtected)) {
    consolePrint("Failed\nError downloading %s: %s\n", title, installer_->getErrorText());
    failedTitles_.insert(title);
    lastCheckFailed_ = true;
    return;
  }
  consolePrint("Done\n");
}

bool FeedUpdater::isProtectedName(const std::string& name, CheckState* state) const {
  if (!state->listedNamesRead) {
    state->listedNamesRead = true;
    for (const std::string& ignored : ignoreList_.getNames()) {
      state->listedNames.insert(listedName(ignored.c_str()));
    }
    const unsigned childCount = state->channel != nullptr ? state->channel->getChildCount() : 0;
    for (unsigned index = 0; index < childCount; ++index) {
      XmlElement* child = state->channel->getChild(index);
      if (!isItem(child)) continue;
      XmlElement* title = child->findChild("title", 0);
      if (title == nullptr) continue;
      char text[ListedNameSize] = "";
      title->getText(text, sizeof text);
      state->listedNames.insert(listedName(text));
    }
  }
  return state->listedNames.count(listedName(name.c_str())) != 0;
}

bool FeedUpdater::isIgnored(const char* title) const { return ignoreList_.contains(title); }

int FeedUpdater::readMapVersion(const char* path) { return MapStamp::readMapVersion(path); }

void FeedUpdater::writeMapVersion(const char* path, unsigned version) {
  MapStamp::writeMapVersion(path, version);
}

void FeedUpdater::stampMeta(XmlElement* meta, unsigned version) {
  MapStamp::stampMeta(meta, version);
}
