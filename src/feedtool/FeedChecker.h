#pragma once

// Reads a feed file as the program reads it (FeedReader) and lists every
// problem a game server's check would meet, one line each, naming the item:
// a feed that is not well-formed or has no channel, titles the program passes
// over (with its own reason text, FeedItemRules), titles listed twice,
// versions that are not numbers, links the program refuses, malformed sha256
// and size values and, given a folder of the maps, maps whose size or SHA-256
// differs from what the feed says.

#include <string>
#include <vector>

class FeedChecker {
 public:
  // Checks the feed file `feedPath`; with a non-empty `mapsFolder`, also the
  // maps in it named by the titles. Returns the problems found (none: the
  // feed is clean). The XML library must be started.
  static std::vector<std::string> check(const std::string& feedPath, const std::string& mapsFolder);
};
