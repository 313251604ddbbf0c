#pragma once

// The DOM parser of XmlDocument: the library's LS parser with XmlParseBounds
// applied at every start tag and entity reference. A file that passes a bound
// ends its parse with a fatal error at that point, as a file that is not well
// formed does, so nothing more of it is read or built.

#include <xercesc/parsers/DOMLSParserImpl.hpp>

#include "xml/XmlParseBounds.h"

class XmlBoundedParser : public xercesc::DOMLSParserImpl {
 public:
  // `memory` must outlive the parser.
  explicit XmlBoundedParser(xercesc::MemoryManager* memory);

  // Starts the bounds for the next parse of a file of `inputSize` bytes.
  void startBounds(unsigned long long inputSize) {
    bounds_.start(inputSize);
    readVersion11_ = false;
  }
  // True when the last parse was stopped by a bound.
  bool isBounded() const { return bounds_.isRefused(); }
  // True when the last parse met a declaration of XML 1.1, however it ended.
  // The library keeps 1.1's character rules for the next file on the same
  // parser, which would refuse the C1 controls of a file without one (1.0).
  bool hasReadVersion11() const { return readVersion11_; }

  void startElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId,
                    const XMLCh* const elemPrefix,
                    const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList,
                    const XMLSize_t attrCount, const bool isEmpty, const bool isRoot) override;
  void endElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId,
                  const bool isRoot, const XMLCh* const elemPrefix) override;
  void startEntityReference(const xercesc::XMLEntityDecl& entDecl) override;
  void XMLDecl(const XMLCh* const versionStr, const XMLCh* const encodingStr,
               const XMLCh* const standaloneStr, const XMLCh* const actualEncStr) override;

 private:
  // Reports a fatal error through the scanner, which then stops the parse.
  void stop();

  XmlParseBounds bounds_;
  bool readVersion11_ = false;
};
