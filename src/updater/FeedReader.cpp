/*
 * Fills a FeedItems from a feed file in two ways: read scans the file as a stream, and readTree
 * walks a parsed document. In the stream, the element depth and the inChannel_ and inItem_ flags
 * decide what a tag means; startElement opens a field, characters gathers its text, and endElement
 * stores it and hands over the finished item. Both ways take the first channel, the first time in
 * it and the first of each field in an item, so they must be changed together.
 */
#include "updater/FeedReader.h"

#include "platform/AsciiCase.h"
#include "xml/XmlDocument.h"
#include "xml/XmlElement.h"

namespace {

// Depths of the elements the check reads; the root is 1.
constexpr unsigned ChannelDepth = 2;
constexpr unsigned ItemDepth = 3;
constexpr unsigned FieldDepth = 4;

// Whether a child of channel is an item. A longer tag, cut to five bytes,
// still differs from item; and since no non-ASCII letter case-folds to i, t, e
// or m, an ASCII comparison matches exactly what findChild does.
bool isItem(XmlElement* child) {
  char tagName[6];
  child->getTagName(tagName, sizeof tagName);
  return AsciiCase::equal(tagName, "item");
}

}  // namespace

// The list is borrowed only while the scan runs, since the callbacks reach it through items_. It
// is cleared first, but a scan that fails midway can leave the items already completed in it, so
// the result must be tested before the list is used.
bool FeedReader::read(const char* path, FeedItems* items) {
  items->clear();
  items_ = items;
  channelSeen_ = inChannel_ = timeSeen_ = inItem_ = false;
  field_ = Field::None;
  const bool read = scanner_.scan(path, this);
  items_ = nullptr;
  return read;
}

static_assert(XmlParseBounds::MaxNestingDepth == 1000 &&
                  XmlParseBounds::MaxAttributesPerElement == 1000 &&
                  XmlParseBounds::TextPerInputByte == 8 &&
                  XmlParseBounds::TextAllowance == 256 * 1024,
              "the texts below name the bounds");

// Null means that the scanner reports no passed bound, so a failed read then has another cause.
const char* FeedReader::getPassedBoundText() const {
  switch (scanner_.getPassedBound()) {
    case XmlParseBounds::Bound::None:
      return nullptr;
    case XmlParseBounds::Bound::Nesting:
      return "Feed nests elements more than 1000 deep";
    case XmlParseBounds::Bound::Attributes:
      return "Feed has an element with more than 1000 attributes";
    case XmlParseBounds::Bound::Text:
      return "Feed expands to more text than 8 characters per byte and 256 Ki";
    case XmlParseBounds::Bound::Memory:
      return "Feed needs more memory than its size allows a streamed read";
  }
  return nullptr;
}

// False means that the document did not parse or has no root. A document without a channel is
// still a successful read: the list stays empty and its hasChannel tells the difference.
bool FeedReader::readTree(const char* path, FeedItems* items) {
  items->clear();
  XmlDocument feed(path);
  XmlElement* root = feed.parse() ? feed.getRootElement() : nullptr;
  if (root == nullptr) return false;
  XmlElement* channel = root->findChild("channel", 0);
  if (channel == nullptr) return true;
  items->setChannel();
  XmlElement* time = channel->findChild("time", 0);
  if (time != nullptr) {
    char text[FeedLimits::MaxFeedTimeBytes + 1];
    time->getText(text, sizeof text);
    items->setTime(text);
  }
  const unsigned childCount = channel->getChildCount();
  for (unsigned index = 0; index < childCount; ++index) {
    XmlElement* item = channel->getChild(index);
    if (!isItem(item)) continue;
    char title[FeedLimits::ReadTitleBytes + 1] = "";
    // One byte more than the reader keeps, for the NUL. A link of 300 bytes arrives as 255, one
    // over MaxLinkBytes, which is how FeedItemRules::checkFetch knows to refuse it.
    char link[FeedLimits::ReadLinkBytes + 1] = "";
    unsigned version = 0;
    XmlElement* titleElement = item->findChild("title", 0);
    if (titleElement != nullptr) titleElement->getText(title, sizeof title);
    XmlElement* linkElement = item->findChild("link", 0);
    if (linkElement != nullptr) linkElement->getText(link, sizeof link);
    FeedItems::Extras extras;
    XmlElement* versionElement = item->findChild("version", 0);
    // A missing version and an unreadable one are told apart only by this flag, which stays false
    // when there is no element.
    if (versionElement != nullptr) extras.versionUnread = !versionElement->getText(version);
    char sha256[FeedLimits::ReadCheckTextBytes + 1];
    XmlElement* sha256Element = item->findChild("sha256", 0);
    if (sha256Element != nullptr) {
      sha256Element->getText(sha256, sizeof sha256);
      // Points into this iteration's buffer, which lasts long enough because addItem parses the
      // text before it returns.
      extras.sha256Text = sha256;
    }
    char size[FeedLimits::ReadCheckTextBytes + 1];
    XmlElement* sizeElement = item->findChild("size", 0);
    if (sizeElement != nullptr) {
      sizeElement->getText(size, sizeof size);
      extras.sizeText = size;
    }
    items->addItem(titleElement != nullptr, title, link, version, extras);
  }
  return true;
}

void FeedReader::startElement(const char16_t* qualifiedName, unsigned depth) {
  if (depth == ChannelDepth) {
    // channelSeen_ stays set after the channel closes, so a second channel is ignored together
    // with its items.
    if (!channelSeen_ && XmlStreamScanner::isNamed(qualifiedName, u"channel")) {
      channelSeen_ = inChannel_ = true;
      items_->setChannel();
    }
  } else if (depth == ItemDepth && inChannel_) {
    if (XmlStreamScanner::isNamed(qualifiedName, u"item")) {
      inItem_ = true;
      // The buffers and flags are members reused by every item. Without this reset, an item
      // lacking a link would inherit the one before it.
      titleSeen_ = linkSeen_ = versionSeen_ = sha256Seen_ = sizeSeen_ = false;
      title_[0] = link_[0] = sha256_[0] = size_[0] = '\0';
      version_ = 0;
      versionUnread_ = false;
    } else if (!timeSeen_ && XmlStreamScanner::isNamed(qualifiedName, u"time")) {
      timeSeen_ = true;
      startField(Field::Time, FeedLimits::MaxFeedTimeBytes + 1);
    }
  } else if (depth == FieldDepth && inItem_) {
    if (!titleSeen_ && XmlStreamScanner::isNamed(qualifiedName, u"title")) {
      titleSeen_ = true;
      startField(Field::Title, FeedLimits::ReadTitleBytes + 1);
    } else if (!linkSeen_ && XmlStreamScanner::isNamed(qualifiedName, u"link")) {
      linkSeen_ = true;
      startField(Field::Link, FeedLimits::ReadLinkBytes + 1);
    } else if (!versionSeen_ && XmlStreamScanner::isNamed(qualifiedName, u"version")) {
      versionSeen_ = true;
      // The version is read as a number straight from the gathered text and never copied to a
      // buffer, so there is no size to give.
      startField(Field::Version, 0);
    } else if (!sha256Seen_ && XmlStreamScanner::isNamed(qualifiedName, u"sha256")) {
      sha256Seen_ = true;
      startField(Field::Sha256, FeedLimits::ReadCheckTextBytes + 1);
    } else if (!sizeSeen_ && XmlStreamScanner::isNamed(qualifiedName, u"size")) {
      sizeSeen_ = true;
      startField(Field::Size, FeedLimits::ReadCheckTextBytes + 1);
    }
  }
}

void FeedReader::endElement(unsigned depth) {
  // The time closes at depth 3 and the fields of an item at depth 4. An element nested inside a
  // title closes at depth 5 or more and matches neither, so the title goes on after it.
  if (field_ != Field::None && depth == (field_ == Field::Time ? ItemDepth : FieldDepth)) {
    endField();
  } else if (depth == ItemDepth && inItem_) {
    inItem_ = false;
    FeedItems::Extras extras;
    extras.versionUnread = versionUnread_;
    if (sha256Seen_) extras.sha256Text = sha256_;
    if (sizeSeen_) extras.sizeText = size_;
    // Added only now because the fields may come in any order. An item without a title is added
    // too, with titleSeen_ false, so that the check can report it.
    items_->addItem(titleSeen_, title_, link_, version_, extras);
  } else if (depth == ChannelDepth) {
    inChannel_ = false;
  }
}

void FeedReader::characters(const char16_t* text, size_t length) {
  // Text between fields is dropped, while text in an element nested in a field counts as part of
  // that field.
  if (field_ != Field::None) text_.append(text, length);
}

void FeedReader::startField(Field field, int bufferSize) {
  field_ = field;
  text_.start(bufferSize);
}

void FeedReader::endField() {
  switch (field_) {
    case Field::Time: {
      char time[FeedLimits::MaxFeedTimeBytes + 1];
      text_.copyTo(time, sizeof time);
      // The time belongs to the channel, so it is stored at once instead of waiting in a member
      // for an item to end.
      items_->setTime(time);
      break;
    }
    case Field::Title:
      text_.copyTo(title_, sizeof title_);
      break;
    case Field::Link:
      text_.copyTo(link_, sizeof link_);
      break;
    case Field::Version:
      versionUnread_ = !text_.readNumber(version_);
      break;
    case Field::Sha256:
      text_.copyTo(sha256_, sizeof sha256_);
      break;
    case Field::Size:
      text_.copyTo(size_, sizeof size_);
      break;
    case Field::None:
      break;
  }
  // Stops characters from gathering, and lets the next closing tag at depth 3 be taken as the end
  // of an item.
  field_ = Field::None;
}
