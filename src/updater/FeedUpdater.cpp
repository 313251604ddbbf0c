#include "updater/FeedUpdater.h"

#include <cstdio>
#include <cstring>

#include "http/HttpFetcher.h"
#include "net/SocketFactory.h"
#include "platform/AsciiCase.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "updater/FeedItems.h"
#include "updater/FeedReader.h"
#include "updater/MapInstaller.h"
#include "updater/MapStamp.h"
#include "updater/MapStampReader.h"
#include "updater/PrintableText.h"
#include "xml/XmlDocument.h"
#include "xml/XmlElement.h"

// Implementation notes. Every text of a check lives in a fixed buffer. A title
// or link that does not fit is not cut: a cut name or link points at another
// file, so such an item is passed over like an unsafe title, and said so.
// Texts are read into a buffer larger than allowed (FeedItems), so that a
// text of the largest allowed length can be told from a longer one.

namespace {

const char FeedFileName[] = "autoupdate.xml";
const char ZeroFeedTime[] = "00-00-00 00:00:00";
const char FeedNotXmlText[] = "Feed is not valid XML";

constexpr int FeedTimeSize = 50;
constexpr int RequestUrlSize = 512;
constexpr int TitleSize = 255;
constexpr int LinkSize = 255;
constexpr int MapPathSize = 512;

const char TitleTooLong[] = "title too long";
const char TitleNotAFile[] = "title names no file in the save folder";
const char TitleHasControl[] = "title holds a control character";
const char PathTooLong[] = "path too long";
const char LinkTooLong[] = "link too long";
const char TitleNamesOwnFile[] = "title names a file of this program";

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

}  // namespace

static_assert(FeedUpdater::MapVersionNoFile == MapStampCache::NoFile,
              "the stamp cache retries exactly the files that cannot be opened");

struct FeedUpdater::CheckState {
  const FeedItems* feed = nullptr;
  // A walk of the cached feed: failed items wait, passed-over ones were
  // reported when the feed was fetched.
  bool cachedFeed = false;
  bool firstNeed = true;
  unsigned neededCount = 0;
  // Failed earlier and passed over by this walk of the cached feed.
  int postponedCount = 0;
  // Passed over for their title, link or path by this walk of the cached feed.
  int passedOverCount = 0;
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
  fetcher_->setProxy(ProxySettings::fromEnvironment());
  installer_ = std::make_unique<MapInstaller>(fetcher_.get());
  stampReader_ = std::make_unique<MapStampReader>();
  feedReader_ = std::make_unique<FeedReader>();
  stampCache_.setPathPrefix(savePath_ + "/");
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

int64_t FeedUpdater::getMillisecondsToNextCheck() const {
  if (!checked_) return 0;
  // The clock never goes back, and 64 bits hold every frequency times 1000.
  const int64_t due = lastCheckTime_ + static_cast<int64_t>(frequency_) * 1000 + 1;
  const int64_t now = getClockMilliseconds();
  return due > now ? due - now : 0;
}

void FeedUpdater::checkFeed() {
  const int64_t now = getClockMilliseconds();
  if (checked_ && now - lastCheckTime_ <= static_cast<int64_t>(frequency_) * 1000) return;
  checked_ = true;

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
    // The cached feed stays only to be asked about (304 reuses it).
    const CacheValidators known = feedValidators_.getConditionsFor(requestUrl, FeedFileName);
    if (known.isEmpty()) std::remove(FeedFileName);
    CacheValidators received;
    const HttpFetcher::Outcome outcome =
        fetcher_->downloadIfChanged(requestUrl, FeedFileName, known, &received);
    if (outcome == HttpFetcher::Outcome::Failed) {
      std::remove(FeedFileName);
      feedValidators_.forget();
      consolePrint("Failed\nError downloading RSS feed: %s\n",
                   PrintableText::escape(fetcher_->getErrorText()).c_str());
      printRedirect(fetcher_->getErrorText());
      lastCheckTime_ = now;
      lastCheckFailed_ = true;
      return;
    }
    // After a 304 the cached bytes are this request's document; its
    // validators are those the 304 repeated, or else those it was asked with.
    const bool keepKnown = outcome == HttpFetcher::Outcome::NotModified && received.isEmpty();
    feedValidators_.remember(requestUrl, FeedFileName, keepKnown ? known : received);
    failedItems_.clear();
    // Only a feed asked for with the zero time lists every map; an answer to
    // a later time lists what changed, and the other maps keep their entries.
    fullFeed_ = std::strcmp(feedTime_, ZeroFeedTime) == 0;
  }
  skippedCount_ = 0;

  {
    FeedItems feed;
    // An error page or a hijacked address is a failed feed, not an empty one.
    // The next check fetches again (skippedCount_ is 0 either way, so a broken
    // cached copy is not walked again).
    if (!feedReader_->read(FeedFileName, &feed)) {
      feedValidators_.forget();
      consolePrint("Failed\nError downloading RSS feed: %s\n", FeedNotXmlText);
      lastCheckTime_ = now;
      lastCheckFailed_ = true;
      return;
    }
    state.feed = &feed;
    state.cachedFeed = cachedFeed;
    if (!cachedFeed) {
      MapInstaller::removeLeftovers(FeedFileName, [this, &state](const std::string& name) {
        return isProtectedName(name, &state);
      });
    }
    if (feed.hasChannel()) {
      copyText(newFeedTime, feed.getTime(), sizeof newFeedTime);
      if (fullFeed_) stampCache_.beginWalk();
      const size_t itemCount = feed.getItemCount();
      for (size_t index = 0; index < itemCount; ++index) checkItem(index, &state);
      if (fullFeed_) stampCache_.endWalk();
    }
  }

  if (state.firstNeed && (state.postponedCount != 0 || state.passedOverCount != 0)) {
    if (state.postponedCount != 0) {
      consolePrint("Failed maps wait for the next feed download: %d\n", state.postponedCount);
    }
    if (state.passedOverCount != 0) {
      consolePrint("Maps not downloaded for their title, link or path: %d\n",
                   state.passedOverCount);
    }
  } else if (state.firstNeed) {
    consolePrint("All maps up to date!\n");
  }
  if (skippedCount_ != 0) consolePrint("Skipped downloading of %d maps\n", skippedCount_);
  copyText(feedTime_, newFeedTime, sizeof feedTime_);
  lastCheckTime_ = now;
}

void FeedUpdater::checkItem(size_t index, CheckState* state) {
  const FeedItems::Item item = state->feed->getItem(index);
  const char* title = item.title;
  if (isIgnored(title)) return;
  if (item.titleLength > static_cast<size_t>(TitleSize - 1)) {
    passOver(title, TitleTooLong, state);
    return;
  }
  if (!isSafeMapTitle(title)) {
    passOver(title, TitleNotAFile, state);
    return;
  }
  // A name with a line end or a terminal command in it would reach the
  // console and the folder listing as it is.
  if (PrintableText::hasControl(title)) {
    passOver(title, TitleHasControl, state);
    return;
  }

  // savePath "/" title, copied rather than formatted: it is made for every
  // item of every check.
  char mapPath[MapPathSize];
  const size_t saveLength = savePath_.size();
  if (saveLength + 1 + item.titleLength >= static_cast<size_t>(MapPathSize)) {
    passOver(title, PathTooLong, state);
    return;
  }
  std::memcpy(mapPath, savePath_.data(), saveLength);
  mapPath[saveLength] = '/';
  std::memcpy(mapPath + saveLength + 1, title, item.titleLength + 1);

  const unsigned feedVersion = item.version;
  const int stamped = stampCache_.readStamp(mapPath);
  if (stamped >= 0 && static_cast<unsigned>(stamped) >= feedVersion) return;
  // Only a map that may be fetched needs its link: an up-to-date one is fine
  // whatever its link says.
  if (item.linkLength > static_cast<size_t>(LinkSize - 1)) {
    passOver(title, LinkTooLong, state);
    return;
  }
  // Asked only of a map about to be fetched: only a download overwrites.
  if (namesOwnFile(mapPath, savePath_)) {
    passOver(title, TitleNamesOwnFile, state);
    return;
  }
  // Kept here: the install may walk the items again (the listed names).
  char link[LinkSize];
  copyText(link, item.link, sizeof link);
  std::string failedKey = std::string(title) + '\n' + link;
  if (state->cachedFeed && failedItems_.count(failedKey) != 0) {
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

  const std::string shown = PrintableText::escape(title);
  if (stamped == MapVersionNoStamp) {
    consolePrint("Version info not found in %s, downloading again... ", shown.c_str());
  } else if (stamped == MapVersionNoFile) {
    consolePrint("Downloading %s... ", shown.c_str());
  } else {
    consolePrint("Updating %s from version %d to version %d... ", shown.c_str(), stamped,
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
    consolePrint("Failed\nError downloading %s: %s\n", shown.c_str(),
                 PrintableText::escape(installer_->getErrorText()).c_str());
    printRedirect(installer_->getErrorText());
    failedItems_.insert(std::move(failedKey));
    lastCheckFailed_ = true;
    return;
  }
  consolePrint("Done\n");
}

void FeedUpdater::printRedirect(const char* errorText) const {
  // The fetcher's location belongs to its last download: told only when that
  // download is the failure just reported (an install may fail before it).
  const std::string& location = fetcher_->getRedirectLocation();
  if (!location.empty() && std::strcmp(errorText, fetcher_->getErrorText()) == 0) {
    consolePrint("The server points to %s (a redirect is not followed)\n",
                 PrintableText::escape(location.c_str()).c_str());
  }
}

void FeedUpdater::passOver(const char* title, const char* reason, CheckState* state) {
  if (state->cachedFeed) {
    ++state->passedOverCount;
    return;
  }
  if (state->firstNeed) {
    consolePrint("\n");
    state->firstNeed = false;
  }
  if (title[0] == '\0') {
    consolePrint("Not downloading an item without a title\n");
  } else {
    consolePrint("Not downloading %s: %s\n", PrintableText::escape(title).c_str(), reason);
  }
}

bool FeedUpdater::isProtectedName(const std::string& name, CheckState* state) const {
  if (!state->listedNamesRead) {
    state->listedNamesRead = true;
    for (const std::string& ignored : ignoreList_.getNames()) {
      state->listedNames.insert(listedName(ignored.c_str()));
    }
    const size_t itemCount = state->feed->hasChannel() ? state->feed->getItemCount() : 0;
    for (size_t index = 0; index < itemCount; ++index) {
      if (state->feed->hasTitle(index)) {
        state->listedNames.insert(listedName(state->feed->getTitle(index)));
      }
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
