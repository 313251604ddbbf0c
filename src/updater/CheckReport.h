#pragma once

// What the last feed check did, for the status line a service manager shows
// and for a monitoring file. Filled by FeedUpdater as the check runs.

#include <cstdint>
#include <string>

struct CheckReport {
  // Checks run so far, this one included; 0 before the first.
  unsigned number = 0;
  // The updater's clock (Clock::getMilliseconds) at the check's start.
  int64_t startMilliseconds = 0;
  // The check could not fetch or read the feed, or could not install a map
  // it needed (FeedUpdater::isLastCheckFailed).
  bool failed = false;
  // A stop request ended the check early; what it did until then is counted.
  bool stopped = false;
  unsigned mapsUpdated = 0;
  unsigned mapsFailed = 0;
  // Held back by the per-check download limit for a later check.
  unsigned mapsDeferred = 0;
  // Body bytes received, of the feed and of the maps, complete or not.
  uint64_t bytesFetched = 0;
  // Why the check failed, first reason only ("Unable to resolve", or the map's
  // title, a colon and the reason); empty when it did not fail.
  std::string firstFailure;
};
