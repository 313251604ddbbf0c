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
  lastLink_.clear();
  linkValid_ = false;
}

void FeedItems::setChannel() { hasChannel_ = true; }

void FeedItems::setTime(const char* time) { time_.assign(time, cutLength(time, TimeSize)); }

void FeedItems::addItem(bool hasTitle, const char* title, const char* link, unsigned version) {
  const size_t titleLength = cutLength(title, TitleSize);
  const size_t linkLength = cutLength(link, LinkSize);
  size_t shared = 0;
  if (entries_.size() % LinkRestart != 0) {
    while (shared < linkLength && shared < lastLink_.size() && link[shared] == lastLink_[shared]) {
      ++shared;
    }
  }
  char* texts = allocateText(titleLength + 1 + linkLength - shared + 1);
  std::memcpy(texts, title, titleLength);
  texts[titleLength] = '\0';
  std::memcpy(texts + titleLength + 1, link + shared, linkLength - shared);
  texts[titleLength + 1 + linkLength - shared] = '\0';
  lastLink_.assign(link, linkLength);
  entries_.push_back(Entry{texts, static_cast<uint16_t>(titleLength),
                           static_cast<uint16_t>(linkLength), static_cast<uint16_t>(shared),
                           version, hasTitle});
  linkValid_ = false;
}

FeedItems::Item FeedItems::getItem(size_t index) const {
  const Entry& entry = entries_[index];
  // From the item before when that is the link at hand, else from the last
  // item that keeps its link whole.
  size_t from = index - index % LinkRestart;
  if (linkValid_ && linkIndex_ < index && linkIndex_ >= from) from = linkIndex_ + 1;
  if (!(linkValid_ && linkIndex_ == index)) {
    for (size_t at = from; at <= index; ++at) {
      const Entry& piece = entries_[at];
      link_.resize(piece.linkShared);
      link_.append(piece.title + piece.titleLength + 1);
    }
    linkIndex_ = index;
    linkValid_ = true;
  }
  return Item{entry.hasTitle, entry.title,      entry.titleLength,
              link_.c_str(),  entry.linkLength, entry.version};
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
