#pragma once

// Reads an XML file from start to end without building anything, telling an
// XmlScanListener what it finds. It applies what XmlDocument applies (nothing
// external is opened or fetched, a file name is never a URL, the bounds of
// XmlParseBounds, a memory budget) and refuses the same files: those that are
// not well formed, nested too deep or expanding too far; besides, it holds no
// more than the fixed ceiling of a stream, which refuses a file whose one
// start tag needs more. Its memory does not grow with the file. One scanner
// is made once and used for many files.
//
// The XML library must be started (XmlLibrary::initialize) first.

#include <memory>

#include "xml/XmlParseBounds.h"

class XmlScanListener;

class XmlStreamScanner {
 public:
  XmlStreamScanner();
  ~XmlStreamScanner();
  XmlStreamScanner(const XmlStreamScanner&) = delete;
  XmlStreamScanner& operator=(const XmlStreamScanner&) = delete;

  // Scans the file `path`, reporting to `listener`. True when the whole file
  // was read and is well formed within the bounds; false otherwise (also when
  // it cannot be opened), after which the listener may have heard part of it.
  bool scan(const char* path, XmlScanListener* listener);
  // The same for a caller that has probed the file already
  // (FileSystem::probeReadableFile) and knows it is a regular file of `size`
  // bytes.
  bool scan(const char* path, unsigned long long size, XmlScanListener* listener);

  // The bound the last scan that failed passed; None after a scan that
  // succeeded or failed for another reason (not well formed, not there).
  XmlParseBounds::Bound getPassedBound() const { return passedBound_; }

  // Compares an element name with `name` as XmlElement::findChild does:
  // without regard to letter case.
  static bool isNamed(const char16_t* qualifiedName, const char* name);
  // The same for a name given in UTF-16, which costs no conversion: for
  // callers that compare every element with a few fixed names.
  static bool isNamed(const char16_t* qualifiedName, const char16_t* name);

 private:
  class Handler;

  bool createReader();
  void destroyReader();

  std::unique_ptr<Handler> handler_;
  XmlParseBounds::Bound passedBound_ = XmlParseBounds::Bound::None;
};
