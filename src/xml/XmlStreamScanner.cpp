#include "xml/XmlStreamScanner.h"

// Implementation notes. The SAX2 reader is made once and configured like
// XmlDocument's parser: validation only with a DOCTYPE, namespaces, default
// entity resolution off with every external reference read as empty, no
// external DTD or schema loading, the same security manager limit, a local
// file input source. It is driven token by token (parseFirst/parseNext) so
// that a passed bound stops it between two tokens without any exception of
// ours; the memory budget stops what happens inside one token. Element names
// are reported as the DOM parser names elements, so that both see the same
// tags.

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/framework/XMLElementDecl.hpp>
#include <xercesc/framework/XMLEntityDecl.hpp>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <string>

#include "platform/FileSystem.h"
#include "xml/TranscodedString.h"
#include "xml/XmlDocument.h"
#include "xml/XmlParseBounds.h"
#include "xml/XmlParserMemory.h"
#include "xml/XmlSaxReader.h"
#include "xml/XmlScanListener.h"

namespace {

char16_t asciiLower(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

}  // namespace

class XmlStreamScanner::Handler : public xercesc::XMLDocumentHandler,
                                  public xercesc::ErrorHandler,
                                  public xercesc::EntityResolver {
 public:
  Handler() { securityManager.setEntityExpansionLimit(XmlDocument::EntityExpansionLimit); }
  ~Handler() override = default;

  void start(XmlScanListener* target, unsigned long long inputSize) {
    listener = target;
    bounds.start(inputSize);
    fatalCount = 0;
    sawVersion11 = false;
    ended = false;
    depth = 0;
  }

  // XMLDocumentHandler
  void docCharacters(const XMLCh* const chars, const XMLSize_t length, const bool) override {
    if (depth > 0) listener->characters(chars, length);
  }
  void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length, const bool) override {
    if (depth > 0) listener->characters(chars, length);
  }
  void docComment(const XMLCh* const) override {}
  void docPI(const XMLCh* const, const XMLCh* const) override {}
  void endDocument() override { ended = true; }
  void endElement(const xercesc::XMLElementDecl&, const unsigned int, const bool,
                  const XMLCh* const) override {
    bounds.leaveElement();
    if (depth == 0) return;
    listener->endElement(depth);
    --depth;
  }
  void endEntityReference(const xercesc::XMLEntityDecl&) override {}
  void resetDocument() override {}
  void startDocument() override {}
  void startElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId,
                    const XMLCh* const elemPrefix,
                    const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList,
                    const XMLSize_t attrCount, const bool isEmpty, const bool) override {
    if (!bounds.enterElement(elemPrefix, attrList, attrCount, isEmpty)) return;
    ++depth;
    listener->startElement(domTagName(elemDecl, urlId, elemPrefix), depth);
    if (isEmpty) {
      listener->endElement(depth);
      --depth;
    }
  }
  void startEntityReference(const xercesc::XMLEntityDecl& entDecl) override {
    bounds.addEntityText(entDecl.getValueLen());
  }
  // The scanner lets any 1.x version through, but the DOM document takes only
  // 1.0 and 1.1 and refuses the file otherwise: so is it refused here.
  void XMLDecl(const XMLCh* const version, const XMLCh* const, const XMLCh* const,
               const XMLCh* const) override {
    if (XmlSaxReader::isRefusedVersion(version)) ++fatalCount;
    if (XmlSaxReader::isVersion11(version)) sawVersion11 = true;
  }

  // ErrorHandler
  void warning(const xercesc::SAXParseException&) override {}
  void error(const xercesc::SAXParseException&) override {}
  void fatalError(const xercesc::SAXParseException&) override { ++fatalCount; }
  void resetErrors() override {}

  // EntityResolver: every external DTD, entity and parameter entity reads as
  // empty. The reader adopts the source.
  xercesc::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const systemId) override {
    return XmlSaxReader::createEmptySource(systemId);
  }

  // The element's name as the DOM parser gives it: the local name when the
  // element is in no namespace or has no prefix, else prefix:local.
  const XMLCh* domTagName(const xercesc::XMLElementDecl& elemDecl, unsigned int urlId,
                          const XMLCh* elemPrefix) {
    const XMLCh* localName = elemDecl.getBaseName();
    const XMLCh* uri = reader->getURIText(urlId);
    if (uri == nullptr || *uri == 0 || elemPrefix == nullptr || *elemPrefix == 0) {
      return localName;
    }
    name.assign(elemPrefix);
    name.push_back(u':');
    name.append(localName);
    return name.c_str();
  }

  XmlParserMemory memory;
  xercesc::SecurityManager securityManager;
  xercesc::SAX2XMLReader* reader = nullptr;
  XmlScanListener* listener = nullptr;
  XmlParseBounds bounds;
  unsigned fatalCount = 0;
  // The reader keeps the character rules of XML 1.1 for the files after one
  // that declared it, so a later file without a declaration (1.0) would have
  // its C1 controls refused.
  bool sawVersion11 = false;
  unsigned depth = 0;
  bool ended = false;
  std::u16string name;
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
  passedBound_ = XmlParseBounds::Bound::None;
  if (path == nullptr || listener == nullptr) return false;
  if (handler_->reader == nullptr && !createReader()) return false;
  handler_->start(listener, inputSize);
  handler_->memory.setBudget(XmlParseBounds::getStreamMemoryBudget(inputSize),
                             XmlParseBounds::getLargestBlock(inputSize));
  bool ok = false;
  bool broken = true;
  try {
    TranscodedString name(path);
    xercesc::LocalFileInputSource input(name.getString());
    xercesc::XMLPScanToken token;
    bool more = handler_->reader->parseFirst(input, token);
    while (more && handler_->fatalCount == 0 && !handler_->bounds.isRefused()) {
      more = handler_->reader->parseNext(token);
    }
    ok = handler_->ended && handler_->fatalCount == 0 && !handler_->bounds.isRefused();
    handler_->reader->parseReset(token);
    broken = false;
  } catch (const xercesc::OutOfMemoryException&) {
  } catch (const xercesc::XMLException&) {
  } catch (const xercesc::SAXException&) {
  }
  if (!ok) {
    passedBound_ = handler_->memory.isBudgetExceeded() ? XmlParseBounds::Bound::Memory
                                                       : handler_->bounds.getPassedBound();
  }
  handler_->memory.clearBudget();
  // A reader left in the middle of a file (out of memory, for one), or one
  // whose file declared XML 1.1 or failed (its 1.1 character rules stay for
  // the next file even when the declaration itself failed), is not trusted
  // with the next.
  if (broken || !ok || handler_->sawVersion11) {
    destroyReader();
    createReader();
  }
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
    if (asciiLower(a) != asciiLower(b)) return false;
    if (a == 0) return true;
  }
}

bool XmlStreamScanner::createReader() {
  handler_->reader = XmlSaxReader::create(&handler_->memory, &handler_->securityManager,
                                          handler_.get(), handler_.get(), handler_.get());
  return handler_->reader != nullptr;
}

void XmlStreamScanner::destroyReader() {
  XmlSaxReader::destroy(handler_->reader);
  handler_->reader = nullptr;
}
