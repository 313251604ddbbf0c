/*
 * Lets the library read a document from a byte source: makeStream hands out a stream whose
 * readBytes fills the reader's buffer straight from that source.
 */
#include "xml/XmlPulledInputSource.h"

#include <xercesc/util/BinInputStream.hpp>

#include "xml/XmlByteSource.h"

namespace {

class PulledStream : public xercesc::BinInputStream {
 public:
  explicit PulledStream(XmlByteSource* source) : source_(source) {}
  XMLFilePos curPos() const override { return position_; }
  XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override {
    const size_t count = source_->read(reinterpret_cast<char*>(toFill), maxToRead);
    position_ += count;
    return count;
  }
  const XMLCh* getContentType() const override { return nullptr; }

 private:
  XmlByteSource* source_;
  XMLFilePos position_ = 0;
};

}  // namespace

XmlPulledInputSource::XmlPulledInputSource(XmlByteSource* source, const XMLCh* systemId)
    : xercesc::InputSource(systemId), source_(source) {}

xercesc::BinInputStream* XmlPulledInputSource::makeStream() const {
  // Each stream counts its position from 0, yet all made here draw on the one source.
  return new PulledStream(source_);
}
