#pragma once

// What a check takes from the feed file: whether the document has a channel,
// the channel's time text and, for each item of the channel in document
// order, its title, link and version, each read as the check reads it. The
// texts are kept in blocks of a fixed size and the items in a deque, so a
// feed of many items costs a few allocations, not several per item, and
// nothing is copied or held twice while the list grows.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class FeedItems {
 public:
  // Buffer sizes the texts are read into (each with its NUL). A title is read
  // far past the longest name a map may have, so that a leftover file is
  // compared with every listed name whole; a link one byte past the longest
  // one, so that a longer link shows.
  static constexpr int TimeSize = 50;
  static constexpr int TitleSize = 1024;
  static constexpr int LinkSize = 256;

  struct Item {
    bool hasTitle;      // false: no title element; `title` is then empty
    const char* title;  // at most TitleSize - 1 bytes
    size_t titleLength;
    const char* link;  // at most LinkSize - 1 bytes; empty without a link element
    size_t linkLength;
    unsigned version;  // 0 without a version element or a number in it
  };

  FeedItems() = default;

  void clear();
  // The document has a channel; its time stays empty until setTime.
  void setChannel();
  // Keeps at most TimeSize - 1 bytes of `time`.
  void setTime(const char* time);
  // Copies the texts, cut to their buffer sizes.
  void addItem(bool hasTitle, const char* title, const char* link, unsigned version);

  bool hasChannel() const { return hasChannel_; }
  const char* getTime() const { return time_.c_str(); }
  size_t getItemCount() const { return entries_.size(); }
  // Valid until the next change of the list.
  Item getItem(size_t index) const;

 private:
  // The title, then the link, each with its NUL, one after the other.
  struct Entry {
    const char* title;
    uint16_t titleLength;
    uint16_t linkLength;
    unsigned version;
    bool hasTitle;
  };

  static constexpr size_t BlockSize = 64 * 1024;

  // Room for `size` bytes of text that stay where they are.
  char* allocateText(size_t size);

  bool hasChannel_ = false;
  std::string time_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t blockUsed_ = BlockSize;
  std::deque<Entry> entries_;
};
