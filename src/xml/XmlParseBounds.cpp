/*
 * Limits what a parse may cost, mostly in proportion to the size of its input. start() sets the
 * text limit; attributes and entity text are then charged to one running total, while depth and
 * attribute count are checked as each element is entered. A false return means refusal, and
 * refused_ stays set until the next start().
 */
#include "xml/XmlParseBounds.h"

#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace {

unsigned long long textLimitFor(unsigned long long inputSize) {
  return inputSize * XmlParseBounds::TextPerInputByte + XmlParseBounds::TextAllowance;
}

XMLSize_t lengthOf(const XMLCh* text) {
  XMLSize_t length = 0;
  if (text != nullptr) {
    while (text[length] != 0) ++length;
  }
  return length;
}

}  // namespace

unsigned long long XmlParseBounds::getMemoryBudget(unsigned long long inputSize) {
  // Input and allowed text are both charged at MemoryPerCharacter; past the ceiling the budget
  // stops growing with the input.
  const unsigned long long budget = (inputSize + textLimitFor(inputSize)) * MemoryPerCharacter;
  return budget < TreeMemoryCeiling ? budget : TreeMemoryCeiling;
}

unsigned long long XmlParseBounds::getStreamMemoryBudget(unsigned long long inputSize) {
  const unsigned long long budget = (inputSize + textLimitFor(inputSize)) * MemoryPerCharacter;
  return budget < StreamMemoryCeiling ? budget : StreamMemoryCeiling;
}

unsigned long long XmlParseBounds::getLargestBlock(unsigned long long inputSize) {
  return (inputSize + textLimitFor(inputSize)) * 16;
}

void XmlParseBounds::start(unsigned long long inputSize) {
  depth_ = 0;
  text_ = 0;
  textLimit_ = textLimitFor(inputSize);
  refused_ = false;
  passed_ = Bound::None;
}

bool XmlParseBounds::enterElement(const XMLCh* prefix,
                                  const xercesc::RefVectorOf<xercesc::XMLAttr>& attributes,
                                  XMLSize_t count, bool isEmpty) {
  // The depth is tested before it goes up, so with depth_ at MaxNestingDepth even an empty element
  // is refused.
  if (depth_ >= MaxNestingDepth || count > MaxAttributesPerElement ||
      (prefix != nullptr && xercesc::XMLString::equals(prefix, xercesc::XMLUni::fgXMLNSString))) {
    // An element refused only for its xmlns prefix names no bound, so passed_ keeps its value.
    if (depth_ >= MaxNestingDepth) {
      passed_ = Bound::Nesting;
    } else if (count > MaxAttributesPerElement) {
      passed_ = Bound::Attributes;
    }
    refused_ = true;
    return false;
  }
  // An empty element adds no level, so no leaveElement() call may be made for it.
  if (!isEmpty) ++depth_;
  for (XMLSize_t index = 0; index < count; ++index) {
    const xercesc::XMLAttr* attribute = attributes.elementAt(index);
    if (attribute == nullptr) continue;
    const unsigned long long length =
        lengthOf(attribute->getQName()) + lengthOf(attribute->getValue()) + AttributeOverhead;
    if (!addText(length)) return false;
  }
  return true;
}

void XmlParseBounds::leaveElement() {
  if (depth_ > 0) --depth_;
}

bool XmlParseBounds::addEntityText(XMLSize_t length) { return addText(length); }

bool XmlParseBounds::addText(unsigned long long length) {
  text_ += length;
  // Text past the limit after an earlier refusal leaves passed_ alone.
  if (text_ > textLimit_ && !refused_) {
    refused_ = true;
    passed_ = Bound::Text;
  }
  return !refused_;
}
