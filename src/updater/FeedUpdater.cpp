#include "updater/FeedUpdater.h"

#include <cstdio>
#include <cstring>

#include "http/BodyCheck.h"
#include "http/HttpFetcher.h"
#include "net/SocketFactory.h"
#include "platform/AsciiCase.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/ProcessSignals.h"
#include "updater/FeedItemRules.h"
#include "updater/FeedItems.h"
#include "updater/FeedReader.h"
#include "updater/MapInstaller.h"
#include "updater/MapStamp.h"
#include "updater/MapStampReader.h"
#include "updater/PrintableText.h"
#include "updater/ProtectedNames.h"
#include "xml/XmlDocument.h"
#include "xml/XmlElement.h"

// Implementation notes. Every text of a check lives in a fixed buffer. A title
// or link that does not fit is not cut: a cut name or link points at another
// file, so such an item is passed over like an unsafe title, and said so.
// Texts are read into a buffer larger than allowed (FeedItems), so that a
// text of the largest allowed length can be told from a longer one.

namespace {

const char* const FeedFileName = FeedItemRules::FeedFileName;
const char ZeroFeedTime[] = "00-00-00 00:00:00";
const char FeedNotXmlText[] = "Feed is not valid XML";
const char FeedWriteFailedText[] = "Failed writing destination file";

constexpr int FeedTimeSize = 50;
constexpr int RequestUrlSize = 512;

// Copies at most size - 1 bytes of `source` and terminates `target`.
void copyText(char* target, const char* source, size_t size) {
  size_t length = 0;
  while (length + 1 < size && source[length] != '\0') ++length;
  std::memcpy(target, source, length);
  target[length] = '\0';
}

// What the item says its map's body is.
void expectBody(const FeedItems::Item& item, BodyCheck* check) {
  if (item.hasSize) check->expectSize(item.size);
  if (item.hasSha256) check->expectSha256(item.sha256);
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
  // Names no leftover removal may take: those the feed lists or ignores.
  const ProtectedNames* protectedNames = nullptr;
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
  fetcher_->setObserver(&byteCounter_);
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

void FeedUpdater::setClock(Clock* clock) {
  clock_ = clock;
  socketFactory_->setClock(clock);
  fetcher_->setClock(clock);
  progressLine_.setClock(clock);
}

void FeedUpdater::setTransferLimits(const TransferLimits& limits) { fetcher_->setLimits(limits); }

void FeedUpdater::SocketFactoryDeleter::operator()(SocketFactory* factory) const {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
  delete factory;
#pragma GCC diagnostic pop
}

void FeedUpdater::setOwnFiles(const std::vector<std::string>& paths) {
  ownFiles_.clear();
  for (const std::string& path : paths) {
    if (!path.empty()) ownFiles_.push_back(path);
  }
}

CheckReport FeedUpdater::getLastReport() const {
  CheckReport report = report_;
  report.failed = lastCheckFailed_;
  report.bytesFetched = byteCounter_.getTotal();
  return report;
}

int64_t FeedUpdater::getMillisecondsToNextCheck() const {
  if (!checked_) return 0;
  // The clock never goes back, and 64 bits hold every frequency times 1000.
  const int64_t due = lastCheckTime_ + static_cast<int64_t>(frequency_) * 1000 + 1;
  const int64_t now = clock_->getMilliseconds();
  return due > now ? due - now : 0;
}

void FeedUpdater::checkFeed() {
  const int64_t now = clock_->getMilliseconds();
  if (checked_ && now - lastCheckTime_ <= static_cast<int64_t>(frequency_) * 1000) return;
  checked_ = true;

  consolePrint("Checking RSS feed... ");
  lastCheckFailed_ = false;
  const unsigned number = report_.number + 1;
  report_ = CheckReport();
  report_.number = number;
  report_.startMilliseconds = now;
  byteCounter_.reset();
  char newFeedTime[FeedTimeSize] = "";
  CheckState state;

  ++checkCount_;
  if (checkCount_ >= fullCheckFrequency_) {
    checkCount_ = 0;
    copyText(feedTime_, ZeroFeedTime, sizeof feedTime_);
  }

  if (!enterWorkingFolder()) {
    lastCheckTime_ = now;
    lastCheckFailed_ = true;
    return;
  }

  // While maps are deferred the cached feed is walked again and no request is
  // made, so that the next maps in the same feed get their turn.
  const bool cachedFeed = skippedCount_ != 0;
  // The temporary file of a feed this check fetched.
  std::string fetchedFeed;
  // The answer's validators, kept for the next request once the feed is read.
  CacheValidators received;
  CacheValidators knownValidators;
  bool keepKnownValidators = false;
  std::string validatorsUrl;
  if (!cachedFeed) {
    char requestUrl[RequestUrlSize];
    const int length =
        std::snprintf(requestUrl, sizeof requestUrl, "%s&time=%s", feedUrl_.c_str(), feedTime_);
    if (length < 0 || length >= RequestUrlSize) {
      consoleReport(ConsolePriority::Error, "Failed\nError downloading RSS feed: %s\n",
                    "Request URL too long");
      lastCheckTime_ = now;
      lastCheckFailed_ = true;
      report_.firstFailure = "Request URL too long";
      return;
    }
    // The cached feed stays only to be asked about (304 reuses it).
    const CacheValidators known = feedValidators_.getConditionsFor(requestUrl, FeedFileName);
    if (known.isEmpty()) std::remove(FeedFileName);
    const HttpFetcher::Outcome outcome =
        fetcher_->downloadIfChanged(requestUrl, FeedFileName, known, &received, fetchedFeed);
    if (outcome == HttpFetcher::Outcome::Failed) {
      std::remove(FeedFileName);
      feedValidators_.forget();
      lastCheckTime_ = now;
      if (ProcessSignals::isStopRequested()) {
        report_.stopped = true;
        return;
      }
      const std::string reason = PrintableText::escape(fetcher_->getErrorText());
      consoleReport(ConsolePriority::Error, "Failed\nError downloading RSS feed: %s\n",
                    reason.c_str());
      printRedirect(fetcher_->getErrorText());
      lastCheckFailed_ = true;
      report_.firstFailure = reason;
      return;
    }
    // After a 304 the cached bytes are this request's document; its
    // validators are those the 304 repeated, or else those it was asked with.
    // Remembered once the new copy is in place: they belong to that file.
    keepKnownValidators = outcome == HttpFetcher::Outcome::NotModified && received.isEmpty();
    knownValidators = known;
    validatorsUrl = requestUrl;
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
    // The feed as this process wrote it (none after a 304), read before it
    // takes the place of the cached copy: no other run can change it between.
    const bool fetched = !fetchedFeed.empty();
    const bool feedRead = feedReader_->read(fetched ? fetchedFeed.c_str() : FeedFileName, &feed);
    if (fetched && !FileSystem::replaceFile(fetchedFeed.c_str(), FeedFileName)) {
      FileSystem::removeFile(fetchedFeed.c_str());
      feedValidators_.forget();
      consoleReport(ConsolePriority::Error, "Failed\nError downloading RSS feed: %s\n",
                    FeedWriteFailedText);
      lastCheckTime_ = now;
      lastCheckFailed_ = true;
      report_.firstFailure = FeedWriteFailedText;
      return;
    }
    if (!cachedFeed) {
      if (feedRead) {
        feedValidators_.remember(validatorsUrl.c_str(), FeedFileName,
                                 keepKnownValidators ? knownValidators : received);
      } else {
        feedValidators_.forget();
      }
    }
    if (!feedRead) {
      const char* bound = feedReader_->getPassedBoundText();
      consoleReport(ConsolePriority::Error, "Failed\nError downloading RSS feed: %s\n",
                    bound != nullptr ? bound : FeedNotXmlText);
      lastCheckTime_ = now;
      lastCheckFailed_ = true;
      report_.firstFailure = bound != nullptr ? bound : FeedNotXmlText;
      return;
    }
    const ProtectedNames protectedNames(feed, ignoreList_);
    state.feed = &feed;
    state.cachedFeed = cachedFeed;
    state.protectedNames = &protectedNames;
    if (!cachedFeed) MapInstaller::removeLeftovers(FeedFileName, protectedNames);
    if (feed.hasChannel()) {
      copyText(newFeedTime, feed.getTime(), sizeof newFeedTime);
      if (fullFeed_) stampCache_.beginWalk();
      const size_t itemCount = feed.getItemCount();
      for (size_t index = 0; index < itemCount && !report_.stopped; ++index) {
        checkItem(index, &state);
      }
      if (fullFeed_ && !report_.stopped) stampCache_.endWalk();
    }
  }
  report_.mapsDeferred = static_cast<unsigned>(skippedCount_);
  if (report_.stopped) {
    lastCheckTime_ = now;
    return;
  }

  if (state.firstNeed && (state.postponedCount != 0 || state.passedOverCount != 0)) {
    if (state.postponedCount != 0) {
      consoleReport(ConsolePriority::Warning, "Failed maps wait for the next feed download: %d\n",
                    state.postponedCount);
    }
    if (state.passedOverCount != 0) {
      consoleReport(ConsolePriority::Warning,
                    "Maps not downloaded for their title, link or path: %d\n",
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
  if (ProcessSignals::isStopRequested()) {
    report_.stopped = true;
    return;
  }
  const FeedItems::Item item = state->feed->getItem(index);
  const char* title = item.title;
  if (isIgnored(title)) return;
  const char* reason = FeedItemRules::checkTitle(title, item.titleLength);
  if (reason == nullptr) reason = FeedItemRules::checkMapPath(savePath_.size(), item.titleLength);
  if (reason != nullptr) {
    passOver(title, reason, state);
    return;
  }

  // savePath "/" title, copied rather than formatted: it is made for every
  // item of every check.
  char mapPath[FeedItemRules::MapPathSize];
  const size_t saveLength = savePath_.size();
  std::memcpy(mapPath, savePath_.data(), saveLength);
  mapPath[saveLength] = '/';
  std::memcpy(mapPath + saveLength + 1, title, item.titleLength + 1);

  const unsigned feedVersion = item.version;
  const int stamped = stampCache_.readStamp(mapPath);
  if (stamped >= 0 && static_cast<unsigned>(stamped) >= feedVersion) return;
  // Only a map that may be fetched needs its link and checksums: an up-to-date
  // one is fine whatever they say. Its own files are asked of a map about to
  // be fetched only: only a download overwrites.
  reason = FeedItemRules::checkFetch(item);
  if (reason == nullptr) {
    bool ownFile = FeedItemRules::namesOwnFile(mapPath, savePath_);
    for (size_t i = 0; i < ownFiles_.size() && !ownFile; ++i) {
      ownFile = FeedItemRules::namesFileAt(mapPath, ownFiles_[i]);
    }
    if (ownFile) reason = FeedItemRules::TitleNamesOwnFile;
  }
  if (reason != nullptr) {
    passOver(title, reason, state);
    return;
  }
  // Kept here: the install may walk the items again (the protected names).
  char link[FeedItemRules::LinkSize];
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
  BodyCheck check;
  expectBody(item, &check);
  if (!installer_->install(link, mapPath, feedVersion, *state->protectedNames, &check)) {
    // Not this map's fault: the next run tries it as if nothing happened.
    if (ProcessSignals::isStopRequested()) {
      report_.stopped = true;
      return;
    }
    const std::string error = PrintableText::escape(installer_->getErrorText());
    consoleReport(ConsolePriority::Error, "Failed\nError downloading %s: %s\n", shown.c_str(),
                  error.c_str());
    printRedirect(installer_->getErrorText());
    failedItems_.insert(std::move(failedKey));
    lastCheckFailed_ = true;
    ++report_.mapsFailed;
    if (report_.firstFailure.empty()) report_.firstFailure = shown + ": " + error;
    return;
  }
  // Another run sharing the folder got there first, with this version or a newer one.
  const bool leftAsItWas = installer_->isLastLeftAsItWas();
  if (!leftAsItWas) ++report_.mapsUpdated;
  consolePrint(leftAsItWas ? "Already up to date\n" : "Done\n");
}

bool FeedUpdater::enterWorkingFolder() {
  switch (workingFolder_.check()) {
    case WorkingFolder::State::Ready:
      return true;
    case WorkingFolder::State::Moved:
      // The cached feed stayed in the folder that was.
      skippedCount_ = 0;
      return true;
    case WorkingFolder::State::Missing:
      report_.firstFailure = "Working folder " + workingFolder_.getPath() + " no longer exists";
      break;
    case WorkingFolder::State::InUse:
      report_.firstFailure =
          "Working folder " + workingFolder_.getPath() + " is in use by another instance";
      break;
  }
  consoleReport(ConsolePriority::Error, "Failed\nError downloading RSS feed: %s\n",
                report_.firstFailure.c_str());
  return false;
}

void FeedUpdater::printRedirect(const char* errorText) const {
  // The fetcher's location belongs to its last download: told only when that
  // download is the failure just reported (an install may fail before it).
  const std::string& location = fetcher_->getRedirectLocation();
  if (!location.empty() && std::strcmp(errorText, fetcher_->getErrorText()) == 0) {
    consoleReport(ConsolePriority::Error, "The server points to %s (a redirect is not followed)\n",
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
  consoleReport(ConsolePriority::Warning, "%s\n",
                FeedItemRules::describePassOver(title, reason).c_str());
}

bool FeedUpdater::isIgnored(const char* title) const { return ignoreList_.contains(title); }

int FeedUpdater::readMapVersion(const char* path) { return MapStamp::readMapVersion(path); }

void FeedUpdater::writeMapVersion(const char* path, unsigned version) {
  MapStamp::writeMapVersion(path, version);
}

void FeedUpdater::stampMeta(XmlElement* meta, unsigned version) {
  MapStamp::stampMeta(meta, version);
}
