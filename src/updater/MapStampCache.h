#pragma once

// Remembers the stamp of each map between checks, so that a map whose file did
// not change costs a stat instead of a parse.
//
// An entry is keyed on the file's identity (device, file index, size,
// modification and change time); the file is read again whenever the identity
// differs. As git does for racily clean index entries, an entry recorded
// within MinimumAge of the file's last change is not trusted: a change made in
// the same time-stamp tick as the recorded state would leave the identity as
// it was. A missing or unreadable file is never remembered. Entries of maps
// not met during a walk are dropped at its end, so the memory is bounded by
// the feed.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "platform/FileSystem.h"

class MapStampCache {
 public:
  // Reads the stamp of the map file at a path, NoFile when it cannot open the
  // file. The cache remembers its other answers for files whose identity it
  // could read; they must depend on nothing but the file's content.
  using StampReader = std::function<int(const char* path)>;
  // Now on the clock file times are taken from (FileSystem::getFileClockTime).
  using TimeSource = std::function<int64_t()>;

  // The reader's answer for a file it cannot open; never remembered.
  static constexpr int NoFile = -1;

  // Coarse file systems (FAT) keep times to 2 s.
  static constexpr int64_t MinimumAge = 2000000000;

  // `reader` gives the answers; `now` dates each entry.
  explicit MapStampCache(StampReader reader, TimeSource now = &FileSystem::getFileClockTime);

  // Paths that begin with `prefix` (the save folder and its separator) are
  // remembered by the rest of the path: the keys of a feed's maps stay short.
  void setPathPrefix(const std::string& prefix);

  // What `reader` would return for `path` now: the remembered stamp when the
  // file is the one it was read from, else a fresh read.
  int readStamp(const char* path);

  // Drops the entry of `path`; the next readStamp reads the file. For a caller
  // that has just written the file.
  void forget(const char* path);

  // A walk of the feed: entries that no readStamp met between beginWalk and
  // endWalk are dropped at endWalk. Without a walk nothing is dropped.
  void beginWalk();
  void endWalk();

  size_t getEntryCount() const { return entries_.size(); }

 private:
  // 56 bytes, so that a node of the map takes 112: the memory of a long feed
  // is mostly these.
  struct Entry {
    FileIdentity identity;
    int32_t stamp;
    uint32_t walk : 31;
    // Recorded long enough after the file's last change (fixed when recorded).
    uint32_t trusted : 1;
  };
  static constexpr uint32_t WalkMask = 0x7FFFFFFF;

  static bool isTrusted(const FileIdentity& identity, int64_t recordedAt);
  std::string keyOf(const char* path) const;

  StampReader reader_;
  TimeSource now_;
  std::string prefix_;
  std::unordered_map<std::string, Entry> entries_;
  // Counts walks, modulo what Entry keeps of it.
  uint32_t walk_ = 0;
};
