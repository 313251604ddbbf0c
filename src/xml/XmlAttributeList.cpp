/*
 * Keeps the XmlAttr wrappers of one DOM element in a vector and passes attribute writes straight
 * to that element. The constructor makes a wrapper for each attribute node present at that moment;
 * later writes change the DOM only, so getCount() can fall behind the element. The setAttribute
 * overloads turn their value into text and end in the const char* one. Bulk destruction clears
 * unlink_ first, so that detach() leaves the vector alone while it is being walked.
 */
#include "xml/XmlAttributeList.h"

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/util/XMLString.hpp>

#include <algorithm>
#include <cstdarg>
#include <string>

#include "xml/FormattedText.h"
#include "xml/TranscodedString.h"
#include "xml/XmlAttr.h"

XmlAttributeList::XmlAttributeList(xercesc::DOMElement* element)
    : element_(element), attributeMap_(element->getAttributes()), unlink_(true) {
  if (attributeMap_ == nullptr) return;
  XMLSize_t length = attributeMap_->getLength();
  // One allocation for the list instead of one per doubling.
  attributes_.reserve(length);
  for (XMLSize_t index = 0; index < length; ++index) {
    xercesc::DOMNode* node = attributeMap_->item(index);
    if (node != nullptr && node->getNodeType() == xercesc::DOMNode::ATTRIBUTE_NODE) {
      // The pointer is not kept here: attach() is the only way into attributes_.
      new XmlAttr(this, static_cast<xercesc::DOMAttr*>(node));
    }
  }
}

XmlAttributeList::~XmlAttributeList() { deleteAllAttributes(); }

unsigned int XmlAttributeList::getCount() { return static_cast<unsigned int>(attributes_.size()); }

XmlAttr* XmlAttributeList::getAttribute(unsigned int index) {
  return index < attributes_.size() ? attributes_[index] : nullptr;
}

XmlAttr* XmlAttributeList::findAttribute(const char* name) {
  TranscodedString wanted(name);
  for (XmlAttr* attribute : attributes_) {
    if (xercesc::XMLString::compareIString(attribute->getDomAttr()->getName(),
                                           wanted.getString()) == 0) {
      return attribute;
    }
  }
  return nullptr;
}

void XmlAttributeList::setAttribute(const char* name, float value) {
  // Six decimals, so 0.1f is stored as "0.100000" and 1e-7f as "0.000000".
  setAttribute(name, FormattedText::format("%f", static_cast<double>(value)).c_str());
}

void XmlAttributeList::setAttribute(const char* name, unsigned int value) {
  setAttribute(name, FormattedText::format("%u", value).c_str());
}

void XmlAttributeList::setAttribute(const char* name, int value) {
  setAttribute(name, FormattedText::format("%i", value).c_str());
}

void XmlAttributeList::setAttribute(const char* name, bool value) {
  setAttribute(name, value ? "1" : "0");
}

void XmlAttributeList::setAttribute(const char* name, const char* value) {
  TranscodedString name16(name);
  TranscodedString value16(value);
  element_->setAttribute(name16.getString(), value16.getString());
}

void XmlAttributeList::setAttributeFormatted(const char* name, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = FormattedText::formatList(format, arguments);
  va_end(arguments);
  setAttribute(name, text.c_str());
}

void XmlAttributeList::deleteAttribute(XmlAttr* attribute) {
  if (attribute != nullptr) delete attribute;
}

void XmlAttributeList::deleteAllAttributes() {
  // With unlink_ false, a detach() during the loop returns at once; an erase there would
  // invalidate the loop's iterator.
  unlink_ = false;
  for (XmlAttr* attribute : attributes_) delete attribute;
  attributes_.clear();
  unlink_ = true;
}

void XmlAttributeList::attach(XmlAttr* attribute) { attributes_.push_back(attribute); }

void XmlAttributeList::detach(XmlAttr* attribute) {
  if (!unlink_) return;
  auto found = std::find(attributes_.begin(), attributes_.end(), attribute);
  // Later wrappers move down one index: after index 0 of three goes, the old index 1 is the new 0.
  // A loop that deletes by index should run from the end.
  if (found != attributes_.end()) attributes_.erase(found);
}

void XmlAttributeList::discard() {
  unlink_ = false;
  for (XmlAttr* attribute : attributes_) attribute->discard();
  // Must be empty before delete this, since the destructor deletes whatever wrappers are still
  // listed.
  attributes_.clear();
  unlink_ = true;
  delete this;
}
