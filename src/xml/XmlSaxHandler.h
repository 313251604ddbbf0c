#pragma once

// What XmlStreamScanner's and XmlStreamWriter's handlers share: the SAX2
// reader of XmlSaxReader with its memory budget and security manager, read
// token by token under the bounds of XmlParseBounds, the refusal of XML
// versions the DOM document refuses, every external reference read as empty,
// and fatal errors counted. A derived handler takes the document's content
// (elements, character data, comments, processing instructions), passes every
// element through getBounds() (enterElement at its start tag, leaveElement
// at its end) and may stop the read between two tokens.
//
// The XML library must be started (XmlLibrary::initialize) first.

#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/util/SecurityManager.hpp>

#include <functional>

#include "xml/XmlParseBounds.h"
#include "xml/XmlParserMemory.h"

class XmlByteSource;

class XmlSaxHandler : public xercesc::XMLDocumentHandler,
                      public xercesc::ErrorHandler,
                      public xercesc::EntityResolver {
 public:
  XmlSaxHandler();
  ~XmlSaxHandler() override;
  XmlSaxHandler(const XmlSaxHandler&) = delete;
  XmlSaxHandler& operator=(const XmlSaxHandler&) = delete;

  // Makes the reader unless there is one. False when the library fails to.
  bool createReader();
  // Deletes the reader. The owner calls it while the derived handler still
  // lives, as the reader points to it; the destructor deletes one left over.
  void destroyReader();

  // Reads the file `path` of `inputSize` bytes through the derived handler.
  // True when the whole file was read and is well formed within the bounds;
  // false otherwise, also when there is no reader. A read the derived handler
  // stopped is true only if the file's end had been reached. A reader that may
  // carry state of this file into the next is made anew.
  bool read(const char* path, unsigned long long inputSize);
  // The same for the `inputSize` bytes pulled from `source` (not owned) as
  // the reader asks for them; `name` names the document as a file's name
  // would.
  bool read(XmlByteSource* source, const char* name, unsigned long long inputSize);

  // The bound the last read that failed passed: the memory budget, or one of
  // XmlParseBounds'; None after a read that succeeded or failed otherwise.
  XmlParseBounds::Bound getPassedBound() const {
    return memory_.isBudgetExceeded() ? XmlParseBounds::Bound::Memory : bounds_.getPassedBound();
  }

  // XMLDocumentHandler: what both handlers answer alike.
  void docComment(const XMLCh* const) override {}
  void docPI(const XMLCh* const, const XMLCh* const) override {}
  void endDocument() override { ended_ = true; }
  void endEntityReference(const xercesc::XMLEntityDecl&) override {}
  void resetDocument() override {}
  void startDocument() override {}
  void startEntityReference(const xercesc::XMLEntityDecl& entDecl) override;
  void XMLDecl(const XMLCh* const version, const XMLCh* const, const XMLCh* const,
               const XMLCh* const) override;

  // ErrorHandler
  void warning(const xercesc::SAXParseException&) override {}
  void error(const xercesc::SAXParseException&) override {}
  void fatalError(const xercesc::SAXParseException&) override { ++fatalCount_; }
  void resetErrors() override {}

  // EntityResolver: every external DTD, entity and parameter entity reads as
  // empty. The reader adopts the source.
  xercesc::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const systemId) override;

 protected:
  // Ends the read after the current token; read() then returns false.
  void stopReading() { stopped_ = true; }
  bool isStopped() const { return stopped_; }
  // True once the file being read declared XML 1.1.
  bool isVersion11() const { return version11_; }
  XmlParseBounds& getBounds() { return bounds_; }
  // The namespace name of the reader's `uriId`; empty for no namespace.
  // Inline: asked for every element and attribute.
  const XMLCh* getUriText(unsigned uriId) const { return reader_->getURIText(uriId); }

 private:
  // Calls its argument, the parse, with the document's input, and gives its
  // result.
  using InputMaker = std::function<bool(const std::function<bool(xercesc::InputSource&)>&)>;
  bool readInput(unsigned long long inputSize, const InputMaker& withInput);

  XmlParserMemory memory_;
  xercesc::SecurityManager securityManager_;
  xercesc::SAX2XMLReader* reader_ = nullptr;
  XmlParseBounds bounds_;
  unsigned fatalCount_ = 0;
  // The reader keeps the character rules of XML 1.1 for the files after one
  // that declared it, so a later file without a declaration (1.0) would have
  // its C1 controls refused.
  bool version11_ = false;
  bool ended_ = false;
  bool stopped_ = false;
};
