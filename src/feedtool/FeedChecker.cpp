/*
 * Reads a feed once and walks its items in order, collecting problem lines instead of stopping at
 * the first. Only an unreadable feed or one without a channel ends the check early, as there are
 * then no items to walk. For each item the title is tested first, then duplicates, version, link,
 * sha256 and size. The map on disk comes last, because its path is built from the title.
 */
#include "feedtool/FeedChecker.h"

#include <unordered_map>

#include "feedtool/FileDigest.h"
#include "http/BodyCheck.h"
#include "http/HttpFetcher.h"
#include "platform/AsciiCase.h"
#include "platform/FileSystem.h"
#include "platform/PathNames.h"
#include "updater/FeedItemRules.h"
#include "updater/FeedItems.h"
#include "updater/FeedLimits.h"
#include "updater/FeedReader.h"
#include "updater/PrintableText.h"

namespace {

// The ASCII-folded title: the form in which a save folder on a file system
// that ignores letter case tells two titles apart.
std::string foldedTitle(const char* title) {
  std::string folded(title);
  for (char& c : folded) c = AsciiCase::toLower(c);
  return folded;
}

}  // namespace

std::vector<std::string> FeedChecker::check(const std::string& feedPath,
                                            const std::string& mapsFolder) {
  std::vector<std::string> problems;
  FeedReader reader;
  FeedItems feed;
  if (!reader.read(feedPath.c_str(), &feed)) {
    problems.push_back("the feed is not well-formed XML");
    return problems;
  }
  if (!feed.hasChannel()) {
    problems.push_back("the feed has no channel element, so no items");
    return problems;
  }
  // Folded title to the index of the first item that carries it.
  std::unordered_map<std::string, size_t> firstOfTitle;
  for (size_t index = 0; index < feed.getItemCount(); ++index) {
    const FeedItems::Item item = feed.getItem(index);
    const std::string label = "item " + std::to_string(index + 1);
    // Without a title there is nothing to name, compare or look up, so the item's other values are
    // not tested.
    if (item.title[0] == '\0') {
      problems.push_back(label + ": " + FeedItemRules::describePassOver("", ""));
      continue;
    }
    const std::string named = label + ", " + PrintableText::escape(item.title) + ": ";
    const char* reason = FeedItemRules::checkTitle(item.title, item.titleLength);
    if (reason == nullptr && FeedItemRules::isOwnFileName(item.title)) {
      reason = FeedItemRules::TitleNamesOwnFile;
    }
    // A refused title does not end the item: its other values are still tested, and reason is kept
    // to hold back the map lookup below.
    if (reason != nullptr) problems.push_back(named + reason);

    // emplace leaves an existing entry alone, so repeats point to the first item: with one title
    // at items 2, 5 and 7, both 5 and 7 are told as listed before at item 2.
    const auto first = firstOfTitle.emplace(foldedTitle(item.title), index);
    if (!first.second) {
      problems.push_back(named + "title listed before, as item " +
                         std::to_string(first.first->second + 1));
    }
    if (item.versionUnread) problems.push_back(named + FeedItemRules::VersionNotNumber);
    // A link over the limit is told once, for its length, and is not passed on to checkUrl.
    if (item.linkLength > static_cast<size_t>(FeedLimits::MaxLinkBytes)) {
      problems.push_back(named + FeedItemRules::LinkTooLong);
    } else if (const char* refused = HttpFetcher::checkUrl(item.link)) {
      problems.push_back(named + "link refused: " + refused);
    }
    if (item.badSha256) problems.push_back(named + FeedItemRules::Sha256Malformed);
    if (item.badSize) problems.push_back(named + FeedItemRules::SizeMalformed);

    // A refused title must not become part of a path, and a feed that gives neither size nor
    // sha256 leaves nothing to compare.
    if (mapsFolder.empty() || reason != nullptr || (!item.hasSha256 && !item.hasSize)) continue;
    const std::string mapPath = PathNames::join(mapsFolder, item.title);
    if (!FileSystem::isReadableFile(mapPath.c_str())) {
      problems.push_back(named + "no such map in " + mapsFolder);
      continue;
    }
    // Made anew for each item, and only told the values the feed gives, so a size alone is enough
    // for a comparison.
    BodyCheck bodyCheck;
    if (item.hasSize) bodyCheck.expectSize(item.size);
    if (item.hasSha256) bodyCheck.expectSha256(item.sha256);
    std::string mismatch;
    if (!FileDigest::matches(mapPath.c_str(), &bodyCheck, &mismatch)) {
      // An empty mismatch text means that no comparison failed but the file could not be read.
      problems.push_back(named + (mismatch.empty() ? "the map cannot be read" : mismatch));
    }
  }
  return problems;
}
