#pragma once

// Keeps a folder of map files up to date from one map feed.
//
// The main loop calls checkFeed() about once a second; the updater itself
// decides from the millisecond clock whether the configured interval has
// passed. A check fetches the feed into "autoupdate.xml" in the working
// directory (or reuses that file while maps are still deferred, or when the
// host answers that it did not change: see FeedValidators), walks its
// items, and downloads every map that is missing, unstamped or older than the
// feed says, up to a per-check limit. Each downloaded map is stamped with the
// feed's version inside the file itself (meta/version) before it replaces the
// old map (see MapInstaller); a body that differs from its item's sha256 or
// size fails the download (BodyCheck). A map whose download failed waits for the next
// fetched feed, so it cannot hold the per-check limit. The feed is read by
// streaming through it (FeedReader), never as a tree. Progress goes to the
// console, with every text a peer sent escaped (PrintableText), and is
// summed up in a CheckReport. A stop request (ProcessSignals) ends a check
// early and quietly: the download it interrupted fails without a line, and no
// later item is looked at.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "updater/CheckReport.h"
#include "updater/DownloadByteCounter.h"
#include "updater/FeedValidators.h"
#include "updater/IgnoreList.h"
#include "updater/MapStamp.h"
#include "updater/MapStampCache.h"
#include "updater/ProgressLine.h"
#include "updater/WorkingFolder.h"

class Console;
class FeedItems;
class FeedReader;
class HttpFetcher;
class MapInstaller;
class MapStampReader;
class SocketFactory;
class XmlElement;

class FeedUpdater {
 public:
  // Results of readMapVersion besides a stamped version (0 or more).
  static constexpr int MapVersionNoFile = MapStamp::NoFile;    // the file cannot be opened
  static constexpr int MapVersionNoStamp = MapStamp::NoStamp;  // no root, meta or version

  // `frequency` is in seconds; 0 means one check. `feedUrl`, `savePath` and
  // the names in `ignoreList` are copied. A `downloadsPerUpdateMax` of 0 means
  // no limit. No input or output.
  FeedUpdater(unsigned frequency, unsigned fullCheckFrequency, const char* feedUrl,
              const char* savePath, const std::vector<const char*>& ignoreList,
              unsigned downloadsPerUpdateMax);
  ~FeedUpdater();

  FeedUpdater(const FeedUpdater&) = delete;
  FeedUpdater& operator=(const FeedUpdater&) = delete;

  // Runs one check of the feed at the first call, and later when more than
  // `frequency` seconds have passed since the start of the previous one;
  // otherwise returns at once, silently.
  void checkFeed();

  // True when the last check that ran could not fetch or read the feed, or
  // could not install one of the maps it needed; false before any check.
  // Maps held back by the per-check limit are no failure.
  bool isLastCheckFailed() const { return lastCheckFailed_; }

  // Files of the program beyond its fixed ones (the configuration file where
  // --config-dir put it, the status file): no download may write them,
  // whatever path a title makes. Empty paths are left out.
  void setOwnFiles(const std::vector<std::string>& paths);

  // The console a check prints to; not owned, it must outlive the updater.
  void setConsole(Console* console) { console_ = console; }

  // What the last check that ran did; number 0 before any check.
  CheckReport getLastReport() const;

  // Milliseconds from now until a checkFeed call would check: 0 before the
  // first check and whenever a check is due.
  int64_t getMillisecondsToNextCheck() const;

  // The stamp's tree path, kept here for its callers: see MapStamp.
  static int readMapVersion(const char* path);
  static void writeMapVersion(const char* path, unsigned version);
  static void stampMeta(XmlElement* meta, unsigned version);

  // Maps whose stamps are remembered between checks.
  size_t getRememberedStampCount() const { return stampCache_.getEntryCount(); }

 private:
  struct CheckState;
  // SocketFactory has virtual operations but no virtual destructor: it is
  // destroyed by its own type, which is exactly the type created here.
  struct SocketFactoryDeleter {
    void operator()(SocketFactory* factory) const;
  };

  // False, after the check's failure line, when the working folder is gone
  // or a new one at its path is in use by another run.
  bool enterWorkingFolder();
  void checkItem(size_t index, CheckState* state);
  // Tells why a listed map is not downloaded: a line of its own in a walk of a
  // fetched feed, a count in a walk of the cached one.
  void passOver(const char* title, const char* reason, CheckState* state);
  bool isIgnored(const char* title) const;
  // After an error line for `errorText`: where a 3xx answer pointed, if the
  // failure was one.
  void printRedirect(const char* errorText) const;

  unsigned frequency_;
  // Milliseconds of the clock at the start of the last check; 64 bits, so
  // that every accepted frequency (up to 2147483647 s) comes round.
  int64_t lastCheckTime_;
  // The first call checks whatever the clock reads: a machine that has just
  // booted would otherwise wait an interval for it.
  bool checked_ = false;
  std::unique_ptr<HttpFetcher> fetcher_;
  std::unique_ptr<SocketFactory, SocketFactoryDeleter> socketFactory_;
  std::string feedUrl_;
  std::string savePath_;
  char feedTime_[50];
  unsigned checkCount_;
  unsigned fullCheckFrequency_;
  IgnoreList ignoreList_;
  int skippedCount_;
  unsigned downloadsPerUpdateMax_;
  // Reads a map's stamp by streaming through it; made once and reused.
  std::unique_ptr<MapStampReader> stampReader_;
  // Reads the feed file by streaming through it; made once and reused.
  std::unique_ptr<FeedReader> feedReader_;
  // Stamps of the maps of the last walk, so that unchanged maps are not parsed.
  MapStampCache stampCache_;
  // The feed file was asked for with the zero time, so it lists every map:
  // a walk of it drops the remembered stamps of maps it no longer lists.
  bool fullFeed_ = false;
  std::unique_ptr<MapInstaller> installer_;
  // Lets a check ask for the feed only if it changed since the cached copy.
  FeedValidators feedValidators_;
  // Items (title and link) whose download failed since the feed was last
  // fetched. Walks of the cached feed pass them over, so that a map that
  // always fails cannot hold the per-check limit for ever; the next fetched
  // feed retries them. A walk of a fetched feed tries every item, so a title
  // listed again with another link (a mirror) gets its chance.
  std::unordered_set<std::string> failedItems_;
  bool lastCheckFailed_ = false;
  std::vector<std::string> ownFiles_;
  // Draws the progress of every download, the feed's and the maps', on a terminal.
  ProgressLine progressLine_;
  // Between the fetcher and the progress line: the bytes a check fetched.
  DownloadByteCounter byteCounter_{&progressLine_};
  CheckReport report_;
  // The folder of the cached feed (and of a relative save path), by its path.
  WorkingFolder workingFolder_;
  Console* console_ = nullptr;
};
