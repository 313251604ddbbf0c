#pragma once

// The versions the feed host's tool gave the maps that carry no stamp of
// their own, kept in a small state file beside the feed: a map keeps its
// version while its content stays the same, and gets the next one when it
// changes. Maps that left the folder keep their entry, so a map that comes
// back never gets a version below one the game servers have seen.
//
// The file holds a first line naming its form, then one line per map:
// "VERSION SHA256 NAME" (NAME to the line end; a title holds no line end).

#include <map>
#include <string>

class FeedVersions {
 public:
  // Reads `path`. True when it is read, or missing (no versions yet); false
  // when it is there but cannot be read or is not in the file's form.
  bool load(const std::string& path);

  // The version of the map `name` whose content has the digest `sha256Hex`:
  // the one kept while the digest is the one kept with it, one more when it
  // changed, 1 for a new map. Remembers the answer.
  unsigned versionFor(const std::string& name, const std::string& sha256Hex);

  // Remembers that `name` with `sha256Hex` is at `version` (a map's own
  // stamp): its content's next change takes the version after it.
  void remember(const std::string& name, const std::string& sha256Hex, unsigned version);

  // Writes the versions to a new file beside `path` and renames it into
  // place. False when the file cannot be written.
  bool save(const std::string& path) const;

 private:
  struct Entry {
    unsigned version;
    std::string sha256Hex;
  };
  std::map<std::string, Entry> entries_;
};
