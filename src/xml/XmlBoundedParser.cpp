#include "xml/XmlBoundedParser.h"

#include <xercesc/framework/XMLEntityDecl.hpp>
#include <xercesc/framework/XMLErrorCodes.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

XmlBoundedParser::XmlBoundedParser(xercesc::MemoryManager* memory)
    : xercesc::DOMLSParserImpl(nullptr, memory, nullptr) {}

void XmlBoundedParser::startElement(const xercesc::XMLElementDecl& elemDecl,
                                    const unsigned int urlId, const XMLCh* const elemPrefix,
                                    const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList,
                                    const XMLSize_t attrCount, const bool isEmpty,
                                    const bool isRoot) {
  // The base calls endElement itself for an empty element, so it counts as
  // entered and left. The base runs first so that the events stay paired
  // whatever the scanner does after the stop.
  const bool within = bounds_.enterElement(elemPrefix, attrList, attrCount, false);
  xercesc::DOMLSParserImpl::startElement(elemDecl, urlId, elemPrefix, attrList, attrCount, isEmpty,
                                         isRoot);
  if (!within) stop();
}

void XmlBoundedParser::endElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId,
                                  const bool isRoot, const XMLCh* const elemPrefix) {
  bounds_.leaveElement();
  xercesc::DOMLSParserImpl::endElement(elemDecl, urlId, isRoot, elemPrefix);
}

void XmlBoundedParser::startEntityReference(const xercesc::XMLEntityDecl& entDecl) {
  const bool within = bounds_.addEntityText(entDecl.getValueLen());
  xercesc::DOMLSParserImpl::startEntityReference(entDecl);
  if (!within) stop();
}

void XmlBoundedParser::XMLDecl(const XMLCh* const versionStr, const XMLCh* const encodingStr,
                               const XMLCh* const standaloneStr, const XMLCh* const actualEncStr) {
  if (versionStr != nullptr &&
      xercesc::XMLString::equals(versionStr, xercesc::XMLUni::fgVersion1_1)) {
    readVersion11_ = true;
  }
  xercesc::DOMLSParserImpl::XMLDecl(versionStr, encodingStr, standaloneStr, actualEncStr);
}

void XmlBoundedParser::stop() {
  // A fatal error ends the scan from inside this callback; the error handler
  // counts it, so the parse fails like any other broken file.
  getScanner()->emitError(xercesc::XMLErrs::EntityExpansionLimitExceeded);
}
