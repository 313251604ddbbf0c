#pragma once

// What the fault scenarios share: a feed item as a server would list it, and
// the leftovers a check may have left in a folder.

#include <set>
#include <string>

// One <item> of a feed: title, link and version.
std::string feedItem(const std::string& title, const std::string& link, int version);

// The names in `folder` other than those `expected`: files a check left behind.
std::set<std::string> strayEntries(const std::string& folder,
                                   const std::set<std::string>& expected);
