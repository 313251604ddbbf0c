/*
 * Passes a file's elements and text to a listener without building a tree. A scan first makes sure
 * there is a reader, then the handler's read drives the parse; the library's events come back into
 * the handler, which checks the bounds, tracks the depth and forwards to the listener. After a
 * failed scan the passed bound is kept. The isNamed functions compare names regardless of case.
 */
#include "xml/XmlStreamScanner.h"

// Implementation notes. The reader is XmlSaxHandler's, configured like
// XmlDocument's parser. Element names are reported as the DOM parser names
// elements, so that both see the same tags.

#include <xercesc/framework/XMLElementDecl.hpp>
#include <xercesc/util/XMLString.hpp>

#include <string>

#include "platform/FileSystem.h"
#include "xml/TranscodedString.h"
#include "xml/XmlSaxHandler.h"
#include "xml/XmlScanListener.h"

namespace {

char16_t asciiLower(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

}  // namespace

class XmlStreamScanner::Handler : public XmlSaxHandler {
 public:
  bool scan(const char* path, unsigned long long inputSize, XmlScanListener* target) {
    listener_ = target;
    // A scan that ended early leaves the depth above 0, which would shift the depths of the next
    // file.
    depth_ = 0;
    return read(path, inputSize);
  }

  // XMLDocumentHandler
  void docCharacters(const XMLCh* const chars, const XMLSize_t length, const bool) override {
    if (depth_ > 0) listener_->characters(chars, length);
  }
  void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length, const bool) override {
    // Whitespace that a DTD makes mere layout between elements still counts as text; at depth 0,
    // outside the root, nothing is forwarded.
    if (depth_ > 0) listener_->characters(chars, length);
  }
  void endElement(const xercesc::XMLElementDecl&, const unsigned int, const bool,
                  const XMLCh* const) override {
    getBounds().leaveElement();
    // Keeps the unsigned depth from wrapping below 0.
    if (depth_ == 0) return;
    listener_->endElement(depth_);
    --depth_;
  }
  void startElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId,
                    const XMLCh* const elemPrefix,
                    const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList,
                    const XMLSize_t attrCount, const bool isEmpty, const bool) override {
    // A refused element is neither counted nor reported; read sees the refusal once the current
    // token is done.
    if (!getBounds().enterElement(elemPrefix, attrList, attrCount, isEmpty)) return;
    ++depth_;
    listener_->startElement(domTagName(elemDecl, urlId, elemPrefix), depth_);
    // An empty tag brings no end event of its own, so it is closed here: for an empty b inside a,
    // the listener gets start 1, start 2, end 2, end 1.
    if (isEmpty) {
      listener_->endElement(depth_);
      --depth_;
    }
  }

 private:
  // The element's name as the DOM parser gives it: the local name when the
  // element is in no namespace or has no prefix, else prefix:local.
  const XMLCh* domTagName(const xercesc::XMLElementDecl& elemDecl, unsigned int urlId,
                          const XMLCh* elemPrefix) {
    const XMLCh* localName = elemDecl.getBaseName();
    const XMLCh* uri = getUriText(urlId);
    if (uri == nullptr || *uri == 0 || elemPrefix == nullptr || *elemPrefix == 0) {
      return localName;
    }
    // Prefix p and local name tile give p:tile. The result lives in name_, so the next prefixed
    // element overwrites it.
    name_.assign(elemPrefix);
    name_.push_back(u':');
    name_.append(localName);
    return name_.c_str();
  }

  XmlScanListener* listener_ = nullptr;
  unsigned depth_ = 0;
  std::u16string name_;
};

XmlStreamScanner::XmlStreamScanner() : handler_(new Handler()) { createReader(); }

XmlStreamScanner::~XmlStreamScanner() { destroyReader(); }

bool XmlStreamScanner::scan(const char* path, XmlScanListener* listener) {
  if (path == nullptr) return false;
  const long long size = FileSystem::probeReadableFile(path);
  if (size < 0) return false;
  return scan(path, static_cast<unsigned long long>(size), listener);
}

bool XmlStreamScanner::scan(const char* path, unsigned long long inputSize,
                            XmlScanListener* listener) {
  // Cleared before the checks, so a call rejected for a null argument does not show the bound of
  // an earlier scan.
  passedBound_ = XmlParseBounds::Bound::None;
  if (path == nullptr || listener == nullptr) return false;
  if (!createReader()) return false;
  const bool ok = handler_->scan(path, inputSize, listener);
  if (!ok) passedBound_ = handler_->getPassedBound();
  return ok;
}

bool XmlStreamScanner::isNamed(const char16_t* qualifiedName, const char* name) {
  TranscodedString wanted(name);
  return xercesc::XMLString::compareIString(qualifiedName, wanted.getString()) == 0;
}

bool XmlStreamScanner::isNamed(const char16_t* qualifiedName, const char16_t* name) {
  // ASCII against ASCII compares as the library's case folding does, which
  // maps no other character to an ASCII letter; anything else goes to it.
  for (size_t index = 0;; ++index) {
    const char16_t a = qualifiedName[index];
    const char16_t b = name[index];
    if (a >= 0x80 || b >= 0x80) {
      return xercesc::XMLString::compareIString(qualifiedName, name) == 0;
    }
    // Names of unequal length end here too: map against maps differs at index 3, where 0 meets s,
    // so neither string is read past its end.
    if (asciiLower(a) != asciiLower(b)) return false;
    if (a == 0) return true;
  }
}

bool XmlStreamScanner::createReader() { return handler_->createReader(); }

void XmlStreamScanner::destroyReader() { handler_->destroyReader(); }
