#pragma once

// Reads the version stamp of a map file (meta/version inside the root) while
// streaming through the file once, without building a tree, so that a check
// over many large maps costs a scan of each and memory that does not grow with
// them. It gives exactly what MapStamp::readMapVersion gives for every file
// within a stream's memory ceiling (XmlParseBounds::StreamMemoryCeiling):
// the whole file is still read and must be well formed within the parser's
// bounds, so a truncated map reads as unstamped. One reader serves many files.
//
// The XML library must be started first.

#include "xml/XmlNumberReader.h"
#include "xml/XmlScanListener.h"
#include "xml/XmlStreamScanner.h"

class MapStampReader : private XmlScanListener {
 public:
  MapStampReader() = default;
  MapStampReader(const MapStampReader&) = delete;
  MapStampReader& operator=(const MapStampReader&) = delete;

  // The stamped version (0 or more), MapStamp::NoFile when the
  // file cannot be opened, MapStamp::NoStamp when it does not
  // parse or lacks root, meta or version. A stamp text that does not read as
  // a number, or reads as a negative one, gives 0.
  int readMapVersion(const char* path);

 private:
  void startElement(const char16_t* qualifiedName, unsigned depth) override;
  void endElement(unsigned depth) override;
  void characters(const char16_t* text, size_t length) override;
  int getNumber() const;

  XmlStreamScanner scanner_;
  bool metaSeen_ = false;
  bool inMeta_ = false;
  bool versionSeen_ = false;
  bool inVersion_ = false;
  // The stamp text, read as strtol with base 0 would.
  XmlNumberReader number_;
};
