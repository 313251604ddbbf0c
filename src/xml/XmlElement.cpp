/*
 * Carries calls on a tree of wrappers over to the Xerces DOM elements behind them, so that
 * createChild() and deletion change both trees. A wrapper enters its parent's list when
 * constructed and leaves it when destroyed, unless the parent has switched unlink_ off to empty
 * the whole list itself. Integer texts are read through readWholeNumber(), and the typed and
 * formatted writers end in setText(const char*).
 */
#include "xml/XmlElement.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <string>

#include "xml/DomText.h"
#include "xml/FormattedText.h"
#include "xml/TranscodedString.h"
#include "xml/XmlAttributeList.h"
#include "xml/XmlDocument.h"

XmlElement::XmlElement(XmlDocument* owner, XmlElement* parent, xercesc::DOMElement* element)
    : owner_(owner),
      parent_(parent),
      element_(element),
      document_(owner->getDomDocument()),
      unlink_(true),
      attributes_(new XmlAttributeList(element)) {
  if (parent_ != nullptr) parent_->children_.push_back(this);
}

XmlElement::~XmlElement() {
  // The children go first because each one's destructor takes its element out of element_, which
  // must not have been released yet.
  deleteAllChildren();
  delete attributes_;
  attributes_ = nullptr;
  if (parent_ != nullptr) {
    if (parent_->element_ != nullptr && element_ != nullptr) {
      try {
        parent_->element_->removeChild(element_);
        // release() throws for a node that still has a parent, so removeChild() has to come first.
        element_->release();
        element_ = nullptr;
      } catch (const xercesc::DOMException&) {
        // Already out of the parent (setText replaced it); the document frees it.
      }
    }
    // A parent that is deleting or discarding all its children has unlink_ off and clears its list
    // itself afterwards.
    if (parent_->unlink_) parent_->removeChildWrapper(this);
  } else {
    if (element_ != nullptr && element_->getOwnerDocument() != nullptr) {
      try {
        element_->getOwnerDocument()->removeChild(element_);
        element_->release();
        element_ = nullptr;
      } catch (const xercesc::DOMException&) {
        // Nothing to undo; the owner still forgets its root below.
      }
      owner_->setRootElement(nullptr);
    }
  }
}

XmlElement* XmlElement::createChild(const char* name) {
  xercesc::DOMElement* child;
  {
    TranscodedString tagName(name);
    child = document_->createElement(tagName.getString());
  }
  element_->appendChild(child);
  return new XmlElement(owner_, this, child);
}

void XmlElement::deleteChild(XmlElement* child) {
  if (child != nullptr) delete child;
}

void XmlElement::deleteAllChildren() {
  // Each child's destructor would otherwise erase itself from children_ and invalidate the
  // iterators of this loop.
  unlink_ = false;
  for (XmlElement* child : children_) delete child;
  unlink_ = true;
  children_.clear();
}

unsigned int XmlElement::getChildCount() { return static_cast<unsigned int>(children_.size()); }

XmlElement* XmlElement::getChild(unsigned int index) {
  return index < children_.size() ? children_[index] : nullptr;
}

// Only matching children count towards the occurrence: with the tags Item, Name and ITEM,
// occurrence 1 of "item" is the third child.
XmlElement* XmlElement::findChild(const char* name, unsigned int occurrence) {
  TranscodedString wanted(name);
  unsigned int matches = 0;
  for (XmlElement* child : children_) {
    if (xercesc::XMLString::compareIString(child->element_->getTagName(), wanted.getString()) !=
        0) {
      continue;
    }
    if (matches == occurrence) return child;
    ++matches;
  }
  return nullptr;
}

XmlAttributeList* XmlElement::getAttributes() { return attributes_; }

XmlElement* XmlElement::getParent() { return parent_; }

void XmlElement::getTagName(char* buffer, int size) {
  DomText::copyToBuffer(element_->getTagName(), buffer, size);
}

bool XmlElement::getText(float& value) {
  std::string text = DomText::toLocal(element_->getTextContent());
  value = static_cast<float>(std::atof(text.c_str()));
  return true;
}

bool XmlElement::getText(unsigned int& value) {
  long number;
  if (!readWholeNumber(number) || number < 0) return false;
  value = static_cast<unsigned int>(number);
  return true;
}

bool XmlElement::getText(int& value) {
  long number;
  if (!readWholeNumber(number)) return false;
  value = static_cast<int>(number);
  return true;
}

bool XmlElement::getText(bool& value) {
  const XMLCh* text = element_->getTextContent();
  // An empty text fails on text[0] before text[1] is looked at; a longer one such as "10" or " 1"
  // is refused.
  if (text == nullptr || text[0] == 0 || text[1] != 0) return false;
  if (text[0] == u'1') {
    value = true;
    return true;
  }
  if (text[0] == u'0') {
    value = false;
    return true;
  }
  return false;
}

void XmlElement::getText(char* buffer, int size) {
  DomText::copyToBuffer(element_->getTextContent(), buffer, size);
}

void XmlElement::setText(float value) {
  // %f writes six decimals, so 1.5 becomes 1.500000. The temporary string lives until the inner
  // setText() has returned, which keeps c_str() valid.
  setText(FormattedText::format("%f", static_cast<double>(value)).c_str());
}

void XmlElement::setText(unsigned int value) {
  setText(FormattedText::format("%u", value).c_str());
}

void XmlElement::setText(int value) { setText(FormattedText::format("%i", value).c_str()); }

void XmlElement::setText(bool value) { setText(value ? "1" : "0"); }

void XmlElement::setText(const char* text) {
  TranscodedString content(text);
  element_->setTextContent(content.getString());
}

void XmlElement::setTextFormatted(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = FormattedText::formatList(format, arguments);
  va_end(arguments);
  setText(text.c_str());
}

void XmlElement::discardTree() {
  unlink_ = false;
  for (XmlElement* child : children_) child->discardTree();
  unlink_ = true;
  children_.clear();
  if (attributes_ != nullptr) attributes_->discard();
  attributes_ = nullptr;
  // With element_, attributes_ and parent_ null and no children left, the destructor run by the
  // delete below finds nothing to do, so neither the DOM nor the owner's root is changed.
  element_ = nullptr;
  if (parent_ != nullptr) {
    if (parent_->unlink_) parent_->removeChildWrapper(this);
    parent_ = nullptr;
  }
  delete this;
}

// The text is converted in full rather than through a fixed-size copy, so a
// long text cannot overrun anything; strtol stops at the first non-digit.
bool XmlElement::readWholeNumber(long& number) {
  std::string text = DomText::toLocal(element_->getTextContent());
  const char* start = text.c_str();
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an older ERANGE would be taken for this
  // call's.
  errno = 0;
  // Base 0 lets the prefix choose: "0x1F" gives 31, "010" gives 8 and "12abc" gives 12.
  long result = std::strtol(start, &end, 0);
  if (end == start) {
    // "0x" without a hex digit is the number 0 followed by "x", as the C
    // standard (and glibc) reads it; Windows' C library reads no number.
    const char* digits = start;
    while (*digits == ' ' || (*digits >= '\t' && *digits <= '\r')) ++digits;
    if (*digits == '+' || *digits == '-') ++digits;
    if (digits[0] != '0' || (digits[1] != 'x' && digits[1] != 'X')) return false;
    result = 0;
  }
  // Where long has 64 bits, strtol takes 3000000000 without ERANGE and the comparison with INT_MAX
  // refuses it; where it has 32, ERANGE does. The caller's number is written only after this
  // check.
  if (errno == ERANGE || result < INT_MIN || result > INT_MAX) return false;
  number = result;
  return true;
}

void XmlElement::removeChildWrapper(XmlElement* child) {
  auto found = std::find(children_.begin(), children_.end(), child);
  if (found != children_.end()) children_.erase(found);
}
