#include "xml/XmlSaxHandler.h"

// Implementation notes. The reader is driven token by token
// (parseFirst/parseNext) so that a passed bound or a stop of the derived
// handler ends it between two tokens without any exception of ours; the
// memory budget stops what happens inside one token.

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/XMLEntityDecl.hpp>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>

#include <functional>

#include "xml/TranscodedString.h"
#include "xml/XmlDocument.h"
#include "xml/XmlPulledInputSource.h"
#include "xml/XmlSaxReader.h"

XmlSaxHandler::XmlSaxHandler() {
  securityManager_.setEntityExpansionLimit(XmlDocument::EntityExpansionLimit);
}

XmlSaxHandler::~XmlSaxHandler() { destroyReader(); }

bool XmlSaxHandler::createReader() {
  if (reader_ == nullptr) {
    reader_ = XmlSaxReader::create(&memory_, &securityManager_, this, this, this);
  }
  return reader_ != nullptr;
}

void XmlSaxHandler::destroyReader() {
  XmlSaxReader::destroy(reader_);
  reader_ = nullptr;
}

bool XmlSaxHandler::read(const char* path, unsigned long long inputSize) {
  // The name stays a file's name: it is never taken as a URL.
  return readInput(inputSize, [&](const std::function<bool(xercesc::InputSource&)>& parse) {
    TranscodedString name(path);
    xercesc::LocalFileInputSource input(name.getString());
    return parse(input);
  });
}

bool XmlSaxHandler::read(XmlByteSource* source, const char* name, unsigned long long inputSize) {
  return readInput(inputSize, [&](const std::function<bool(xercesc::InputSource&)>& parse) {
    TranscodedString systemId(name);
    XmlPulledInputSource input(source, systemId.getString());
    return parse(input);
  });
}

bool XmlSaxHandler::readInput(unsigned long long inputSize, const InputMaker& withInput) {
  if (reader_ == nullptr) return false;
  fatalCount_ = 0;
  version11_ = false;
  ended_ = false;
  stopped_ = false;
  bounds_.start(inputSize);
  memory_.setBudget(XmlParseBounds::getStreamMemoryBudget(inputSize),
                    XmlParseBounds::getLargestBlock(inputSize));
  bool ok = false;
  bool broken = true;
  try {
    ok = withInput([this](xercesc::InputSource& input) {
      xercesc::XMLPScanToken token;
      bool more = reader_->parseFirst(input, token);
      while (more && fatalCount_ == 0 && !bounds_.isRefused() && !stopped_) {
        more = reader_->parseNext(token);
      }
      const bool whole = ended_ && fatalCount_ == 0 && !bounds_.isRefused();
      reader_->parseReset(token);
      return whole;
    });
    broken = false;
  } catch (const xercesc::OutOfMemoryException&) {
  } catch (const xercesc::XMLException&) {
  } catch (const xercesc::SAXException&) {
  }
  memory_.clearBudget();
  // A reader left in the middle of a file (out of memory, or stopped), or one
  // whose file declared XML 1.1 or failed (its 1.1 character rules stay for
  // the next file even when the declaration itself failed), is not trusted
  // with the next.
  if (broken || !ok || version11_ || stopped_) {
    destroyReader();
    createReader();
  }
  return ok;
}

void XmlSaxHandler::startEntityReference(const xercesc::XMLEntityDecl& entDecl) {
  bounds_.addEntityText(entDecl.getValueLen());
}

// The scanner lets any 1.x version through, but the DOM document takes only
// 1.0 and 1.1 and refuses the file otherwise: so is it refused here.
void XmlSaxHandler::XMLDecl(const XMLCh* const version, const XMLCh* const, const XMLCh* const,
                            const XMLCh* const) {
  if (XmlSaxReader::isRefusedVersion(version)) ++fatalCount_;
  if (XmlSaxReader::isVersion11(version)) version11_ = true;
}

xercesc::InputSource* XmlSaxHandler::resolveEntity(const XMLCh* const,
                                                   const XMLCh* const systemId) {
  return XmlSaxReader::createEmptySource(systemId);
}
