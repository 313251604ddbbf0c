/*
 * Packs the items of a feed into text blocks and rebuilds them on request. addItem writes the
 * title, the unshared tail of the link and, when there are any, the parsed checks behind one
 * another; the entry points at the title, and its lengths locate the rest. getItem reverses this,
 * joining link tails into one cached string that successive calls extend.
 */
#include "updater/FeedItems.h"

#include <cstring>

namespace {

// The length of `text`, or `most` when it is longer.
size_t cutLength(const char* text, size_t most) {
  size_t length = 0;
  while (length < most && text[length] != '\0') ++length;
  return length;
}

constexpr size_t CheckTextBytes = FeedLimits::ReadCheckTextBytes;

}  // namespace

void FeedItems::clear() {
  hasChannel_ = false;
  time_.clear();
  blocks_.clear();
  // Counts the absent block as full, so that the next allocateText opens one before it uses
  // blocks_.back().
  blockUsed_ = BlockSize;
  entries_.clear();
  lastLink_.clear();
  linkValid_ = false;
}

void FeedItems::setChannel() { hasChannel_ = true; }

void FeedItems::setTime(const char* time) {
  time_.assign(time, cutLength(time, FeedLimits::MaxFeedTimeBytes));
}

void FeedItems::addItem(bool hasTitle, const char* title, const char* link, unsigned version) {
  addItem(hasTitle, title, link, version, Extras());
}

void FeedItems::addItem(bool hasTitle, const char* title, const char* link, unsigned version,
                        const Extras& extras) {
  const size_t titleLength = cutLength(title, FeedLimits::ReadTitleBytes);
  const size_t linkLength = cutLength(link, FeedLimits::ReadLinkBytes);
  size_t shared = 0;
  // Items 0, 32, 64 and so on share nothing and store the whole link. Between them only the tail
  // is stored: after "maps/a.bsp", the link "maps/b.bsp" shares 5 bytes and keeps "b.bsp".
  if (entries_.size() % LinkRestart != 0) {
    while (shared < linkLength && shared < lastLink_.size() && link[shared] == lastLink_[shared]) {
      ++shared;
    }
  }
  // The flags fit in the entry's padding: an item without checks costs what
  // it did before they came.
  static_assert(sizeof(void*) != 8 || sizeof(Entry) == 24, "an entry stays 24 bytes");
  uint8_t flags = extras.versionUnread ? VersionUnread : 0;
  Checks checks = {};
  if (extras.sha256Text != nullptr) {
    // A text that fills the limit may have been cut by the reader, so it is malformed whatever its
    // bytes are: 126 bytes still go to the parser, 127 do not.
    const bool whole = cutLength(extras.sha256Text, CheckTextBytes) < CheckTextBytes;
    flags |=
        whole && BodyCheck::parseSha256(extras.sha256Text, checks.sha256) ? HasSha256 : BadSha256;
  }
  if (extras.sizeText != nullptr) {
    const bool whole = cutLength(extras.sizeText, CheckTextBytes) < CheckTextBytes;
    flags |= whole && BodyCheck::parseSize(extras.sizeText, &checks.size) ? HasSize : BadSize;
  }
  const size_t textsSize = titleLength + 1 + linkLength - shared + 1;
  char* texts = allocateText(textsSize + ((flags & HasChecks) != 0 ? sizeof checks : 0));
  std::memcpy(texts, title, titleLength);
  texts[titleLength] = '\0';
  std::memcpy(texts + titleLength + 1, link + shared, linkLength - shared);
  texts[titleLength + 1 + linkLength - shared] = '\0';
  if ((flags & HasChecks) != 0) std::memcpy(texts + textsSize, &checks, sizeof checks);
  // Keeps the whole link, not just its tail, because the next item's shared length is measured
  // from the link's start.
  lastLink_.assign(link, linkLength);
  entries_.push_back(Entry{texts, static_cast<uint16_t>(titleLength),
                           static_cast<uint16_t>(linkLength), static_cast<uint16_t>(shared),
                           version, hasTitle, flags});
  linkValid_ = false;
}

FeedItems::Item FeedItems::getItem(size_t index) const {
  const Entry& entry = entries_[index];
  // From the item before when that is the link at hand, else from the last
  // item that keeps its link whole.
  size_t from = index - index % LinkRestart;
  // Reading in order costs one piece per item: with the link of item 40 at hand, item 41 starts at
  // 41. With none at hand, item 45 starts at 32 and joins 14 pieces.
  if (linkValid_ && linkIndex_ < index && linkIndex_ >= from) from = linkIndex_ + 1;
  if (!(linkValid_ && linkIndex_ == index)) {
    for (size_t at = from; at <= index; ++at) {
      const Entry& piece = entries_[at];
      // link_ holds the preceding item's link here, so cutting it to the shared length leaves the
      // common start for the tail to follow. At a restart item that length is 0, which discards
      // whatever link_ held.
      link_.resize(piece.linkShared);
      link_.append(piece.title + piece.titleLength + 1);
    }
    linkIndex_ = index;
    linkValid_ = true;
  }
  Item item = {};
  item.hasTitle = entry.hasTitle;
  item.title = entry.title;
  item.titleLength = entry.titleLength;
  item.link = link_.c_str();
  item.linkLength = entry.linkLength;
  item.version = entry.version;
  item.versionUnread = (entry.flags & VersionUnread) != 0;
  item.hasSha256 = (entry.flags & HasSha256) != 0;
  item.badSha256 = (entry.flags & BadSha256) != 0;
  item.hasSize = (entry.flags & HasSize) != 0;
  item.badSize = (entry.flags & BadSize) != 0;
  if ((entry.flags & HasChecks) != 0) {
    Checks checks;
    const char* texts = entry.title + entry.titleLength + 1;
    std::memcpy(&checks, texts + entry.linkLength - entry.linkShared + 1, sizeof checks);
    item.size = checks.size;
    std::memcpy(item.sha256, checks.sha256, sizeof item.sha256);
  }
  return item;
}

char* FeedItems::allocateText(size_t size) {
  static_assert(
      FeedLimits::ReadTitleBytes + 1 + FeedLimits::ReadLinkBytes + 1 + sizeof(Checks) <= BlockSize,
      "an item's texts fit in one block");
  // What is left of a block too full for the request stays unused. Blocks are neither resized nor
  // moved, so the pointers in earlier entries hold while the vector of blocks grows.
  if (BlockSize - blockUsed_ < size) {
    blocks_.emplace_back(new char[BlockSize]);
    blockUsed_ = 0;
  }
  char* text = blocks_.back().get() + blockUsed_;
  blockUsed_ += size;
  return text;
}
