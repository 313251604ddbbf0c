#pragma once

// What a check takes from the feed file: whether the document has a channel,
// the channel's time text and, for each item of the channel in document
// order, its title, link and version, each read as the check reads it. The
// texts are kept in one block, so a feed of many items costs a few
// allocations, not several per item.

#include <cstddef>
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
  struct Entry {
    size_t title;
    size_t link;
    unsigned titleLength;
    unsigned linkLength;
    unsigned version;
    bool hasTitle;
  };

  size_t addText(const char* text, size_t size, unsigned* length);

  bool hasChannel_ = false;
  std::string time_;
  // Every title and link, each with its NUL.
  std::string texts_;
  std::vector<Entry> entries_;
};
