#pragma once

// Writes the feed of a folder of maps, as the feed host's tool "build" does:
// one item per regular file whose name the program takes as a title, in byte
// order of the names, each with the file name as title, the base URL and the
// escaped name as link, the map's own stamp as version (or, for a map without
// one, the version FeedVersions keeps for its content), and the file's
// sha256 and size; the channel's time is the time text given. Files the
// program would refuse are left out and told. The feed and its state file are
// each written whole and renamed into place.

#include <cstdint>
#include <string>
#include <vector>

class FeedBuilder {
 public:
  // Builds the feed of `mapsFolder` into `feedPath`, its versions kept in
  // statePathOf(feedPath). The feed file and the state file are not listed
  // when they lie in the folder. False, with getErrorText(), when the folder
  // or the state file cannot be read or a file cannot be written; files left
  // out are no failure (getLeftOut()).
  bool build(const std::string& mapsFolder, const std::string& baseUrl, const std::string& feedPath,
             const std::string& timeText);

  const std::string& getErrorText() const { return errorText_; }

  // One line per file left out by the last build, "NAME: REASON", NAME
  // escaped for the console.
  const std::vector<std::string>& getLeftOut() const { return leftOut_; }

  // The state file of the feed `feedPath`: beside it, its name with ".state".
  static std::string statePathOf(const std::string& feedPath);

  // `baseUrl`, a slash unless it ends in one, and `name` with every byte
  // other than letters, digits and -._~!$&'()*+,;=:@ written as %XX (upper-
  // case hex): plain ASCII that the program sends as it stands and a web
  // server maps back to the file's name.
  static std::string linkOf(const std::string& baseUrl, const std::string& name);

  // "YYYY-MM-DD hh:mm:ss" in UTC for a time in nanoseconds since 1970.
  static std::string timeTextOf(int64_t nanoseconds);

 private:
  std::string errorText_;
  std::vector<std::string> leftOut_;
};
