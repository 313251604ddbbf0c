#include "updater/FeedUpdater.h"

#include <cstdio>
#include <cstring>

#include "http/BodyCheck.h"
#include "http/HttpFetcher.h"
#include "net/SocketFactory.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/ProcessSignals.h"
#include "updater/FeedItemRules.h"
#include "updater/FeedLimits.h"
#include "updater/FeedReader.h"
#include "updater/MapInstaller.h"
#include "updater/MapStamp.h"
#include "updater/MapStampReader.h"
#include "updater/ProgramFiles.h"
#include "updater/ProtectedNames.h"
#include "xml/XmlElement.h"

// Implementation notes. Every text of a check lives in a fixed buffer. A title
// or link that does not fit is not cut: a cut name or link points at another
// file, so such an item is passed over like an unsafe title, and said so.
// Texts are read into a buffer larger than allowed (FeedItems), so that a
// text of the largest allowed length can be told from a longer one.

namespace {

const char* const FeedFileName = ProgramFiles::FeedFileName;
const char FeedNotXmlText[] = "Feed is not valid XML";
const char FeedWriteFailedText[] = "Failed writing destination file";
const char RequestUrlTooLongText[] = "Request URL too long";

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
static_assert(FeedUpdater::MapVersionNoFile == CheckConsole::NoFile &&
                  FeedUpdater::MapVersionNoStamp == CheckConsole::NoStamp,
              "a map's line tells a missing map from an unstamped one");

struct FeedUpdater::CheckState {
  const FeedItems* feed = nullptr;
  // A walk of the cached feed: failed items wait, passed-over ones were
  // reported when the feed was fetched.
  bool cachedFeed = false;
  unsigned neededCount = 0;
  // Names no leftover removal may take: those the feed lists or ignores.
  const ProtectedNames* protectedNames = nullptr;
};

struct FeedUpdater::FeedFetch {
  // The temporary file of the feed this check fetched; empty after a 304.
  std::string fetchedFeed;
  // The request and its answer's validators, kept for the next request once
  // the feed is read.
  std::string requestUrl;
  CacheValidators received;
  // After a 304 the cached bytes are this request's document; its
  // validators are those the 304 repeated, or else those it was asked with.
  CacheValidators known;
  bool keepKnown = false;
};

FeedUpdater::FeedUpdater(unsigned frequency, unsigned fullCheckFrequency, const char* feedUrl,
                         const char* savePath, const std::vector<const char*>& ignoreList,
                         unsigned downloadsPerUpdateMax)
    : schedule_(*Clock::getSystemClock(), frequency, fullCheckFrequency, feedUrl),
      savePath_(savePath),
      ignoreList_(ignoreList),
      skippedCount_(0),
      downloadsPerUpdateMax_(downloadsPerUpdateMax),
      stampCache_([this](const char* path) { return stampReader_->readMapVersion(path); }),
      console_(Console::getStandard()),
      progressLine_(Console::getStandard(), *Clock::getSystemClock()) {
  // The fetcher holds a pointer to the factory, so the factory comes first.
  socketFactory_.reset(new SocketFactory());
  fetcher_ = std::make_unique<HttpFetcher>(socketFactory_.get());
  fetcher_->setObserver(&byteCounter_);
  fetcher_->setProxy(ProxySettings::fromEnvironment());
  installer_ = std::make_unique<MapInstaller>(fetcher_.get());
  stampReader_ = std::make_unique<MapStampReader>();
  feedReader_ = std::make_unique<FeedReader>();
  stampCache_.setPathPrefix(savePath_ + "/");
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

void FeedUpdater::setOwnFiles(const std::vector<std::string>& paths) {
  ownFiles_.clear();
  for (const std::string& path : paths) {
    if (!path.empty()) ownFiles_.push_back(path);
  }
}

void FeedUpdater::setConsole(Console* console) {
  Console& used = console != nullptr ? *console : Console::getStandard();
  console_.setConsole(used);
  progressLine_.setConsole(used);
}

void FeedUpdater::setClock(Clock* clock) {
  Clock& used = clock != nullptr ? *clock : *Clock::getSystemClock();
  schedule_.setClock(used);
  progressLine_.setClock(used);
  // Downloads time their connections and their progress by the same clock.
  socketFactory_->setClock(&used);
  fetcher_->setClock(&used);
}

void FeedUpdater::setTransferLimits(const TransferLimits& limits) { fetcher_->setLimits(limits); }

CheckReport FeedUpdater::getLastReport() const {
  CheckReport report = report_;
  report.failed = lastCheckFailed_;
  report.bytesFetched = byteCounter_.getTotal();
  return report;
}

int64_t FeedUpdater::getMillisecondsToNextCheck() const {
  return schedule_.getMillisecondsToNextCheck();
}

void FeedUpdater::checkFeed() {
  if (!schedule_.startCheck()) return;
  console_.beginCheck();
  lastCheckFailed_ = false;
  const unsigned number = report_.number + 1;
  report_ = CheckReport();
  report_.number = number;
  report_.startMilliseconds = schedule_.getCheckStart();
  byteCounter_.reset();

  if (!enterWorkingFolder()) return;
  // While maps are deferred the cached feed is walked again and no request is
  // made, so that the next maps in the same feed get their turn.
  const bool cachedFeed = skippedCount_ != 0;
  FeedFetch fetch;
  if (!cachedFeed && !fetchFeed(&fetch)) return;
  skippedCount_ = 0;

  // The feed's time, remembered once the walk is done.
  char newFeedTime[CheckSchedule::FeedTimeSize] = "";
  {
    FeedItems feed;
    if (!readFeed(cachedFeed, fetch, &feed)) return;
    if (feed.hasChannel()) copyText(newFeedTime, feed.getTime(), sizeof newFeedTime);
    walkFeed(feed, cachedFeed);
  }
  report_.mapsDeferred = static_cast<unsigned>(skippedCount_);
  if (report_.stopped) return;
  console_.endCheck(skippedCount_);
  schedule_.setFeedTime(newFeedTime);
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
      failCheck("Working folder " + workingFolder_.getPath() + " no longer exists");
      break;
    case WorkingFolder::State::InUse:
      failCheck("Working folder " + workingFolder_.getPath() + " is in use by another instance");
      break;
  }
  return false;
}

bool FeedUpdater::fetchFeed(FeedFetch* fetch) {
  if (!schedule_.makeRequestUrl(&fetch->requestUrl)) {
    failCheck(RequestUrlTooLongText);
    return false;
  }
  const char* requestUrl = fetch->requestUrl.c_str();
  // The cached feed stays only to be asked about (304 reuses it).
  fetch->known = feedValidators_.getConditionsFor(requestUrl, FeedFileName);
  if (fetch->known.isEmpty()) std::remove(FeedFileName);
  const HttpFetcher::Outcome outcome = fetcher_->downloadIfChanged(
      requestUrl, FeedFileName, fetch->known, &fetch->received, fetch->fetchedFeed);
  if (outcome == HttpFetcher::Outcome::Failed) {
    std::remove(FeedFileName);
    feedValidators_.forget();
    if (ProcessSignals::isStopRequested()) {
      report_.stopped = true;
      return false;
    }
    report_.firstFailure = console_.feedDownloadFailed(fetcher_->getErrorText());
    printRedirect(fetcher_->getErrorText());
    lastCheckFailed_ = true;
    return false;
  }
  // Remembered once the new copy is in place: they belong to that file.
  fetch->keepKnown = outcome == HttpFetcher::Outcome::NotModified && fetch->received.isEmpty();
  failedItems_.clear();
  // Only a feed asked for with the zero time lists every map; an answer to
  // a later time lists what changed, and the other maps keep their entries.
  fullFeed_ = schedule_.isFullFeedAsked();
  return true;
}

bool FeedUpdater::readFeed(bool cachedFeed, const FeedFetch& fetch, FeedItems* feed) {
  // An error page or a hijacked address is a failed feed, not an empty one.
  // The next check fetches again (skippedCount_ is 0 either way, so a broken
  // cached copy is not walked again).
  // The feed as this process wrote it (none after a 304), read before it
  // takes the place of the cached copy: no other run can change it between.
  const bool fetched = !fetch.fetchedFeed.empty();
  const bool feedRead = feedReader_->read(fetched ? fetch.fetchedFeed.c_str() : FeedFileName, feed);
  if (fetched && !FileSystem::replaceFile(fetch.fetchedFeed.c_str(), FeedFileName)) {
    FileSystem::removeFile(fetch.fetchedFeed.c_str());
    feedValidators_.forget();
    failCheck(FeedWriteFailedText);
    return false;
  }
  if (!cachedFeed) {
    if (feedRead) {
      feedValidators_.remember(fetch.requestUrl.c_str(), FeedFileName,
                               fetch.keepKnown ? fetch.known : fetch.received);
    } else {
      feedValidators_.forget();
    }
  }
  if (!feedRead) {
    const char* bound = feedReader_->getPassedBoundText();
    failCheck(bound != nullptr ? bound : FeedNotXmlText);
    return false;
  }
  return true;
}

void FeedUpdater::walkFeed(const FeedItems& feed, bool cachedFeed) {
  const ProtectedNames protectedNames(feed, ignoreList_);
  CheckState state;
  state.feed = &feed;
  state.cachedFeed = cachedFeed;
  state.protectedNames = &protectedNames;
  if (!cachedFeed) MapInstaller::removeLeftovers(FeedFileName, protectedNames);
  if (!feed.hasChannel()) return;
  if (fullFeed_) stampCache_.beginWalk();
  const size_t itemCount = feed.getItemCount();
  for (size_t index = 0; index < itemCount && !report_.stopped; ++index) {
    checkItem(index, &state);
  }
  if (fullFeed_ && !report_.stopped) stampCache_.endWalk();
}

void FeedUpdater::checkItem(size_t index, CheckState* state) {
  if (ProcessSignals::isStopRequested()) {
    report_.stopped = true;
    return;
  }
  const FeedItems::Item item = state->feed->getItem(index);
  const char* title = item.title;
  if (ignoreList_.contains(title)) return;
  const char* reason = FeedItemRules::checkTitle(title, item.titleLength);
  if (reason == nullptr) reason = FeedItemRules::checkMapPath(savePath_.size(), item.titleLength);
  if (reason != nullptr) {
    console_.passOver(title, reason, state->cachedFeed);
    return;
  }
  char mapPath[FeedLimits::MaxMapPathBytes + 1];
  FeedItemRules::makeMapPath(savePath_, title, item.titleLength, mapPath);
  const int stamped = stampCache_.readStamp(mapPath);
  if (stamped >= 0 && static_cast<unsigned>(stamped) >= item.version) return;
  // Only a map that may be fetched needs its link and checksums: an up-to-date
  // one is fine whatever they say. Its own files are asked of a map about to
  // be fetched only: only a download overwrites.
  reason = FeedItemRules::checkFetch(item);
  if (reason == nullptr) reason = FeedItemRules::checkTarget(mapPath, savePath_, ownFiles_);
  if (reason != nullptr) {
    console_.passOver(title, reason, state->cachedFeed);
    return;
  }
  if (state->cachedFeed && failedItems_.count(std::string(title) + '\n' + item.link) != 0) {
    console_.postpone();
    return;
  }
  console_.mapNeeded();
  ++state->neededCount;
  if (downloadsPerUpdateMax_ > 0 && state->neededCount > downloadsPerUpdateMax_) {
    ++skippedCount_;
    return;
  }
  installMap(item, mapPath, stamped, state);
}

void FeedUpdater::installMap(const FeedItems::Item& item, const char* mapPath, int stamped,
                             CheckState* state) {
  // Kept here: the install may walk the items again (the protected names).
  char link[FeedLimits::MaxLinkBytes + 1];
  copyText(link, item.link, sizeof link);
  const std::string title = item.title;
  console_.mapDownloading(title.c_str(), stamped, item.version);
  // The install changes the file; nothing reads its stamp again before the
  // next check.
  stampCache_.forget(mapPath);

  // A failed download leaves the old map as it was, unstamped: stamping an
  // older file with the new version would mark it up to date for ever. The
  // next fetched feed retries it.
  BodyCheck check;
  expectBody(item, &check);
  if (!installer_->install(link, mapPath, item.version, *state->protectedNames, &check)) {
    // Not this map's fault: the next run tries it as if nothing happened.
    if (ProcessSignals::isStopRequested()) {
      report_.stopped = true;
      return;
    }
    const std::string failure = console_.mapFailed(title.c_str(), installer_->getErrorText());
    printRedirect(installer_->getErrorText());
    failedItems_.insert(title + '\n' + link);
    lastCheckFailed_ = true;
    ++report_.mapsFailed;
    if (report_.firstFailure.empty()) report_.firstFailure = failure;
    return;
  }
  // Another run sharing the folder got there first, with this version or a newer one.
  const bool leftAsItWas = installer_->isLastLeftAsItWas();
  if (!leftAsItWas) ++report_.mapsUpdated;
  console_.mapInstalled(leftAsItWas);
}

void FeedUpdater::failCheck(const std::string& reason) {
  console_.feedFailed(reason);
  lastCheckFailed_ = true;
  report_.firstFailure = reason;
}

void FeedUpdater::printRedirect(const char* errorText) {
  // The fetcher's location belongs to its last download: told only when that
  // download is the failure just reported (an install may fail before it).
  const std::string& location = fetcher_->getRedirectLocation();
  if (!location.empty() && std::strcmp(errorText, fetcher_->getErrorText()) == 0) {
    console_.redirected(location.c_str());
  }
}

int FeedUpdater::readMapVersion(const char* path) { return MapStamp::readMapVersion(path); }

void FeedUpdater::writeMapVersion(const char* path, unsigned version) {
  MapStamp::writeMapVersion(path, version);
}

void FeedUpdater::stampMeta(XmlElement* meta, unsigned version) {
  MapStamp::stampMeta(meta, version);
}
