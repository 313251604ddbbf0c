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
  texts_.clear();
  entries_.clear();
}

void FeedItems::setChannel() { hasChannel_ = true; }

void FeedItems::setTime(const char* time) { time_.assign(time, cutLength(time, TimeSize)); }

void FeedItems::addItem(bool hasTitle, const char* title, const char* link, unsigned version) {
  Entry entry{};
  entry.hasTitle = hasTitle;
  entry.version = version;
  entry.title = addText(title, TitleSize, &entry.titleLength);
  entry.link = addText(link, LinkSize, &entry.linkLength);
  entries_.push_back(entry);
}

FeedItems::Item FeedItems::getItem(size_t index) const {
  const Entry& entry = entries_[index];
  const char* texts = texts_.data();
  return Item{entry.hasTitle,     texts + entry.title, entry.titleLength,
              texts + entry.link, entry.linkLength,    entry.version};
}

size_t FeedItems::addText(const char* text, size_t size, unsigned* length) {
  const size_t offset = texts_.size();
  const size_t cut = cutLength(text, size);
  texts_.append(text, cut);
  texts_.push_back('\0');
  *length = static_cast<unsigned>(cut);
  return offset;
}
