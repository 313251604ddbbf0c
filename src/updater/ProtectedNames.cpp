/*
 * Gathers ignored names and feed titles into one set on the first call of contains, which later
 * calls only search. Feed or list changes after that are not seen.
 */
#include "updater/ProtectedNames.h"

#include "updater/FeedItemRules.h"
#include "updater/FeedItems.h"
#include "updater/IgnoreList.h"

ProtectedNames::ProtectedNames(const FeedItems& feed, const IgnoreList& ignoreList)
    : feed_(feed), ignoreList_(ignoreList) {}

bool ProtectedNames::contains(const std::string& name) const {
  if (!filled_) fill();
  return names_.count(FeedItemRules::listedName(name.c_str())) != 0;
}

void ProtectedNames::fill() const {
  filled_ = true;
  for (const std::string& ignored : ignoreList_.getNames()) {
    names_.insert(FeedItemRules::listedName(ignored.c_str()));
  }
  // Without a channel no item is asked for, and only the ignored names protect.
  const size_t itemCount = feed_.hasChannel() ? feed_.getItemCount() : 0;
  for (size_t index = 0; index < itemCount; ++index) {
    if (feed_.hasTitle(index)) names_.insert(FeedItemRules::listedName(feed_.getTitle(index)));
  }
}
