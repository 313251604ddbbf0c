#include "updater/MapStampCache.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Implementation notes. The clock is read before the identity and the identity
// before the content. A change after the identity was taken therefore shows in
// the next identity, unless it fell into the same time-stamp tick as the
// recorded times; isTrusted rules that out by asking that the recorded times
// be MinimumAge older than the moment of recording. A file replaced between
// the identity and the read leaves an entry whose identity no longer matches,
// which costs one more read and nothing else.

MapStampCache::MapStampCache(StampReader reader, TimeSource now)
    : reader_(std::move(reader)), now_(std::move(now)) {}

void MapStampCache::setPathPrefix(const std::string& prefix) { prefix_ = prefix; }

int MapStampCache::readStamp(const char* path) {
  const int64_t now = now_();
  const std::string key = keyOf(path);
  FileIdentity identity;
  if (!FileSystem::getFileIdentity(path, &identity)) {
    entries_.erase(key);
    return reader_(path);
  }

  auto found = entries_.find(key);
  if (found != entries_.end() && found->second.identity == identity && found->second.trusted) {
    found->second.walk = walk_;
    return found->second.stamp;
  }

  const int stamp = reader_(path);
  // Whether the file can be opened is not part of its identity (a folder's
  // permissions, the process's rights), so a failed open is always retried.
  if (stamp == NoFile) {
    if (found != entries_.end()) entries_.erase(found);
    return stamp;
  }
  const Entry entry{identity, stamp, walk_, isTrusted(identity, now) ? 1u : 0u};
  if (found != entries_.end()) {
    found->second = entry;
  } else {
    entries_.emplace(key, entry);
  }
  return stamp;
}

void MapStampCache::forget(const char* path) { entries_.erase(keyOf(path)); }

void MapStampCache::beginWalk() { walk_ = (walk_ + 1) & WalkMask; }

void MapStampCache::endWalk() {
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    if (entry->second.walk != walk_) {
      entry = entries_.erase(entry);
    } else {
      ++entry;
    }
  }
}

// A path outside the prefix keeps a NUL in front, so that it can never be
// taken for the rest of a path inside it.
std::string MapStampCache::keyOf(const char* path) const {
  if (!prefix_.empty() && std::strncmp(path, prefix_.c_str(), prefix_.size()) == 0) {
    return std::string(path + prefix_.size());
  }
  std::string key(1, '\0');
  key += path;
  return key;
}

bool MapStampCache::isTrusted(const FileIdentity& identity, int64_t recordedAt) {
  const int64_t lastChange = std::max(identity.modifiedTime, identity.changedTime);
  // A file time in the future, or a clock set back, leaves the entry untrusted.
  // The difference of two ordered values always fits in 64 unsigned bits.
  return recordedAt >= lastChange &&
         static_cast<uint64_t>(recordedAt) - static_cast<uint64_t>(lastChange) >=
             static_cast<uint64_t>(MinimumAge);
}
