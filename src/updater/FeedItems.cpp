#include "updater/FeedItems.h"

#include <cstring>

namespace {

// Length of `text` cut to size - 1 bytes.
size_t cutLength(const char* text, size_t size) {
  size_t length = 0;
  while (length + 1 < size && text[length] != '\0') ++length;
  return length;
}

}  // namespace

void FeedItems::clear() {
  hasChannel_ = false;
  time_.clear();
  blocks_.clear();
  blockUsed_ = BlockSize;
  entries_.clear();
}

void FeedItems::setChannel() { hasChannel_ = true; }

void FeedItems::setTime(const char* time) { time_.assign(time, cutLength(time, TimeSize)); }

void FeedItems::addItem(bool hasTitle, const char* title, const char* link, unsigned version) {
  const size_t titleLength = cutLength(title, TitleSize);
  const size_t linkLength = cutLength(link, LinkSize);
  char* texts = allocateText(titleLength + linkLength + 2);
  std::memcpy(texts, title, titleLength);
  texts[titleLength] = '\0';
  std::memcpy(texts + titleLength + 1, link, linkLength);
  texts[titleLength + 1 + linkLength] = '\0';
  entries_.push_back(Entry{texts, static_cast<uint16_t>(titleLength),
                           static_cast<uint16_t>(linkLength), version, hasTitle});
}

FeedItems::Item FeedItems::getItem(size_t index) const {
  const Entry& entry = entries_[index];
  return Item{entry.hasTitle,    entry.title,
              entry.titleLength, entry.title + entry.titleLength + 1,
              entry.linkLength,  entry.version};
}

char* FeedItems::allocateText(size_t size) {
  static_assert(TitleSize + LinkSize <= BlockSize, "an item's texts fit in one block");
  if (BlockSize - blockUsed_ < size) {
    blocks_.emplace_back(new char[BlockSize]);
    blockUsed_ = 0;
  }
  char* text = blocks_.back().get() + blockUsed_;
  blockUsed_ += size;
  return text;
}
