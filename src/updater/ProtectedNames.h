#pragma once

// The names a check must not remove although they have the shape of a
// temporary file: every title the feed lists and every ignored name, compared
// as FeedItemRules::listedName compares them. Filled once, at the first
// question: most checks never meet a leftover, and a large feed is not walked
// for nothing.

#include <string>
#include <unordered_set>

class FeedItems;
class IgnoreList;

class ProtectedNames {
 public:
  // Neither is owned; both must outlive the names (one check).
  ProtectedNames(const FeedItems& feed, const IgnoreList& ignoreList);
  ProtectedNames(const ProtectedNames&) = delete;
  ProtectedNames& operator=(const ProtectedNames&) = delete;

  // True when `name` (a file name without folder) is listed or ignored.
  bool contains(const std::string& name) const;

 private:
  void fill() const;

  const FeedItems& feed_;
  const IgnoreList& ignoreList_;
  mutable bool filled_ = false;
  mutable std::unordered_set<std::string> names_;
};
