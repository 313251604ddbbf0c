#pragma once

// Reads the feed file into FeedItems while streaming through it once, without
// building a tree, so that a check costs a scan of the feed and memory that
// grows only with the texts it keeps. It reads exactly what the tree walk of
// the feed reads (readTree, kept as the reference): the first channel child
// of the root in any letter case, its first time child, every item child in
// document order and each item's first title, link, version, sha256 and
// size, the text of
// an element as XmlElement::getText joins it, cut to the same buffer sizes.
// One reader serves many files.
//
// The XML library must be started first.

#include "updater/FeedItems.h"
#include "updater/FeedLimits.h"
#include "xml/XmlScanListener.h"
#include "xml/XmlStreamScanner.h"
#include "xml/XmlStreamedText.h"

class FeedReader : private XmlScanListener {
 public:
  FeedReader() = default;
  FeedReader(const FeedReader&) = delete;
  FeedReader& operator=(const FeedReader&) = delete;

  // Fills `items` from the file `path`. False when the file is no XML
  // document (it cannot be opened, is not well formed or passes the parser's
  // bounds); `items` then holds nothing of use.
  bool read(const char* path, FeedItems* items);

  // Why the last read() that failed refused a well-formed start: the text
  // naming the bound the feed passed ("Feed nests elements more than 1000
  // deep", ...), or null when it passed none (not well formed, not there).
  const char* getPassedBoundText() const;

  // The same through the file's tree (XmlDocument and XmlElement), as the
  // feed was walked before it was streamed.
  static bool readTree(const char* path, FeedItems* items);

 private:
  // The element whose text is being read.
  enum class Field { None, Time, Title, Link, Version, Sha256, Size };

  void startElement(const char16_t* qualifiedName, unsigned depth) override;
  void endElement(unsigned depth) override;
  void characters(const char16_t* text, size_t length) override;
  void startField(Field field, int bufferSize);
  void endField();

  XmlStreamScanner scanner_;
  XmlStreamedText text_;
  FeedItems* items_ = nullptr;
  bool channelSeen_ = false;
  bool inChannel_ = false;
  bool timeSeen_ = false;
  bool inItem_ = false;
  // The fields of the current item, each found once.
  bool titleSeen_ = false;
  bool linkSeen_ = false;
  bool versionSeen_ = false;
  bool sha256Seen_ = false;
  bool sizeSeen_ = false;
  char title_[FeedLimits::ReadTitleBytes + 1];
  char link_[FeedLimits::ReadLinkBytes + 1];
  char sha256_[FeedLimits::ReadCheckTextBytes + 1];
  char size_[FeedLimits::ReadCheckTextBytes + 1];
  unsigned version_ = 0;
  bool versionUnread_ = false;
  Field field_ = Field::None;
};
