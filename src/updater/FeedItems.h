#pragma once

// What a check takes from the feed file: whether the document has a channel,
// the channel's time text and, for each item of the channel in document
// order, its title, link and version, each read as the check reads it. The
// texts are kept in blocks of a fixed size and the items in a deque, so a
// feed of many items costs a few allocations, not several per item, and
// nothing is copied or held twice while the list grows. A link is kept as the
// part that differs from the link before it (feeds list their maps under one
// address), so the memory of a long feed is mostly its titles. An item's
// sha256 and size, which few feeds carry, are kept after its texts only when
// it has them; an item without them costs no more than before.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "http/BodyCheck.h"
#include "updater/FeedLimits.h"

class FeedItems {
 public:
  struct Item {
    bool hasTitle;      // false: no title element; `title` is then empty
    const char* title;  // at most FeedLimits::ReadTitleBytes
    size_t titleLength;
    // At most FeedLimits::ReadLinkBytes; empty without a link element. Valid until
    // the next getItem call.
    const char* link;
    size_t linkLength;
    unsigned version;    // 0 without a version element or a number in it
    bool versionUnread;  // a version element whose text is no number (version is 0)
    // The map as its host serves it (see BodyCheck): each value only when its
    // element is there and well-formed; a malformed one is told by its `bad`
    // flag (BodyCheck's parse rules).
    bool hasSha256;
    bool badSha256;
    unsigned char sha256[BodyCheck::DigestSize];
    bool hasSize;
    bool badSize;
    uint64_t size;
  };

  // What an item says besides its title, link and version: the texts of its
  // sha256 and size elements (null: no such element) and whether its version
  // element's text read as no number.
  struct Extras {
    const char* sha256Text = nullptr;
    const char* sizeText = nullptr;
    bool versionUnread = false;
  };

  FeedItems() = default;

  void clear();
  // The document has a channel; its time stays empty until setTime.
  void setChannel();
  // Keeps at most FeedLimits::MaxFeedTimeBytes of `time`.
  void setTime(const char* time);
  // Copies the texts, cut to their FeedLimits.
  void addItem(bool hasTitle, const char* title, const char* link, unsigned version,
               const Extras& extras);
  // The same for an item with no more than title, link and version.
  void addItem(bool hasTitle, const char* title, const char* link, unsigned version);

  bool hasChannel() const { return hasChannel_; }
  const char* getTime() const { return time_.c_str(); }
  size_t getItemCount() const { return entries_.size(); }
  // The texts are valid until the next change of the list, the link only
  // until the next getItem call. Cheapest in order.
  Item getItem(size_t index) const;
  // The title alone (empty without a title element), which costs no link.
  const char* getTitle(size_t index) const { return entries_[index].title; }
  bool hasTitle(size_t index) const { return entries_[index].hasTitle; }

 private:
  // The title, then the link's bytes after the first `linkShared` (which it
  // shares with the link before it), each with its NUL.
  struct Entry {
    const char* title;
    uint16_t titleLength;
    uint16_t linkLength;
    uint16_t linkShared;
    unsigned version;
    bool hasTitle;
    // Flags bits; HasChecks: a Checks record follows the link's text.
    uint8_t flags;
  };

  enum Flag : uint8_t {
    VersionUnread = 1,
    HasSha256 = 2,
    BadSha256 = 4,
    HasSize = 8,
    BadSize = 16,
    HasChecks = HasSha256 | HasSize,
  };
  // Kept unaligned after the texts; copied out with memcpy.
  struct Checks {
    uint64_t size;
    unsigned char sha256[BodyCheck::DigestSize];
  };

  static constexpr size_t BlockSize = 64 * 1024;
  // Every this many items a link is kept whole, so that any item's link is
  // rebuilt from at most this many pieces.
  static constexpr size_t LinkRestart = 32;

  // Room for `size` bytes of text that stay where they are.
  char* allocateText(size_t size);

  bool hasChannel_ = false;
  std::string time_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t blockUsed_ = BlockSize;
  std::deque<Entry> entries_;
  std::string lastLink_;
  // The link of item linkIndex_, rebuilt by getItem.
  mutable std::string link_;
  mutable size_t linkIndex_ = 0;
  mutable bool linkValid_ = false;
};
