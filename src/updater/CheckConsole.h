#pragma once

// Every line a feed check prints, in the order the check tells it, to the
// console it is given.
//
// A check opens its line with "Checking RSS feed... ". A feed that cannot be
// fetched or read ends it with "Failed" and the reason. Otherwise the first
// map that needs a download (or the first item passed over) starts a new
// line, each map's line opens before its download and is finished after it,
// and the check ends with "All maps up to date!" when nothing needed a
// download, then with the count of maps the per-check limit held back. A
// walk of the cached feed does not repeat what the walk of the fetched one
// said about an item: it counts what it passes over and says the counts once
// at the end, in place of "All maps up to date!". Every text a peer sent
// (titles, error texts that quote a server, a redirect's target) is escaped
// (PrintableText); errors and warnings carry their priority for the journal.

#include <string>

class Console;

class CheckConsole {
 public:
  // Stamped versions that are no version (as MapStamp gives them).
  static constexpr int NoFile = -1;
  static constexpr int NoStamp = -2;

  // `console` is not owned and must outlive this object.
  explicit CheckConsole(Console& console);

  // Prints to `console` from now on (not owned).
  void setConsole(Console& console);
  Console& getConsole() const { return *console_; }

  // "Checking RSS feed... "; a new check, in which nothing is told yet.
  void beginCheck();

  // "Failed\nError downloading RSS feed: REASON\n", `reason` as it stands
  // (the program's own text).
  void feedFailed(const std::string& reason);

  // feedFailed for the fetcher's error text, escaped; returns the reason as
  // printed.
  std::string feedDownloadFailed(const char* errorText);

  // "The server points to LOCATION (a redirect is not followed)\n", after the
  // failure line of a download that was answered with a redirect.
  void redirected(const char* location);

  // The item `title` is not downloaded for `reason` (FeedItemRules): in a
  // walk of a fetched feed a line of its own, "Not downloading NAME: REASON";
  // in a walk of the cached feed only counted.
  void passOver(const char* title, const char* reason, bool cachedFeed);

  // A map whose download failed since the feed was fetched is not tried by
  // this walk of the cached feed: counted.
  void postpone();

  // A map needs a download: the first of the check starts a new line.
  void mapNeeded();

  // Opens the line of the map `title` about to be downloaded: "Downloading
  // NAME... " for a missing map (`stamped` NoFile), "Version info not found in
  // NAME, downloading again... " for NoStamp, else "Updating NAME from version
  // STAMPED to version VERSION... ".
  void mapDownloading(const char* title, int stamped, unsigned feedVersion);

  // Finishes the map's line: "Done\n", or "Already up to date\n" when another
  // run had installed it meanwhile (`leftAsItWas`).
  void mapInstalled(bool leftAsItWas);

  // Finishes the map's line with "Failed\nError downloading NAME: ERROR\n";
  // returns "NAME: ERROR" as printed, for the check's report.
  std::string mapFailed(const char* title, const char* errorText);

  // Ends a check that walked the feed: the counts of the cached feed's walk,
  // or "All maps up to date!\n", when no map needed a download; then
  // "Skipped downloading of N maps\n" when `skippedCount` is not 0.
  void endCheck(int skippedCount);

 private:
  void startList();

  Console* console_;
  bool firstNeed_ = true;
  // Told at the end of a walk of the cached feed.
  int postponedCount_ = 0;
  int passedOverCount_ = 0;
};
