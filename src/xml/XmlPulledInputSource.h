#pragma once

// A document's input for the XML library's reader that pulls its bytes from
// an XmlByteSource as the reader asks for them, instead of opening a file.
// The source is not owned and must outlive the reader's use of the input.

#include <xercesc/sax/InputSource.hpp>

class XmlByteSource;

class XmlPulledInputSource : public xercesc::InputSource {
 public:
  // `systemId` (UTF-16) names the document for the reader, as a file's name
  // would.
  XmlPulledInputSource(XmlByteSource* source, const XMLCh* systemId);
  xercesc::BinInputStream* makeStream() const override;

 private:
  XmlByteSource* source_;
};
