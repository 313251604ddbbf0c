/*
 * Reads and writes one DOM attribute through local-code-page text, and ties the wrapper's life to
 * its list. The setters all end in the const char* overload, the one place that changes the DOM
 * value.
 */
#include "xml/XmlAttr.h"

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMException.hpp>

#include <cstdarg>
#include <string>

#include "xml/DomText.h"
#include "xml/FormattedText.h"
#include "xml/TranscodedString.h"
#include "xml/XmlAttributeList.h"

XmlAttr::XmlAttr(XmlAttributeList* list, xercesc::DOMAttr* attribute)
    : list_(list), attribute_(attribute) {
  list_->attach(this);
}

XmlAttr::~XmlAttr() {
  // A null list means discard() has already detached the wrapper, so neither DOM nor list is
  // touched.
  if (list_ == nullptr) return;
  xercesc::DOMElement* element = list_->getDomElement();
  if (attribute_ != nullptr && element != nullptr) {
    try {
      // Removal comes first, because Xerces refuses to release an attribute that an element still
      // owns.
      element->removeAttributeNode(attribute_);
      attribute_->release();
      attribute_ = nullptr;
    } catch (const xercesc::DOMException&) {
      // The attribute may already be gone from the element; nothing to undo.
    }
  }
  list_->detach(this);
  list_ = nullptr;
}

void XmlAttr::getName(char* buffer, int size) {
  DomText::copyToBuffer(attribute_->getName(), buffer, size);
}

void XmlAttr::getValue(char* buffer, int size) {
  DomText::copyToBuffer(attribute_->getValue(), buffer, size);
}

// "%f" writes six decimals, so 0.5 is stored as "0.500000".
void XmlAttr::setValue(float value) {
  setValue(FormattedText::format("%f", static_cast<double>(value)).c_str());
}

void XmlAttr::setValue(unsigned int value) { setValue(FormattedText::format("%u", value).c_str()); }

void XmlAttr::setValue(int value) { setValue(FormattedText::format("%i", value).c_str()); }

void XmlAttr::setValue(bool value) { setValue(value ? "1" : "0"); }

void XmlAttr::setValue(const char* value) {
  TranscodedString text(value);
  attribute_->setValue(text.getString());
}

void XmlAttr::setValueFormatted(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = FormattedText::formatList(format, arguments);
  // The list is closed before setValue, which may throw.
  va_end(arguments);
  setValue(text.c_str());
}

// Both pointers are cleared before the delete, so the destructor returns at once and the attribute
// stays on its element. The wrapper must come from new, and must not be used afterwards.
void XmlAttr::discard() {
  attribute_ = nullptr;
  list_->detach(this);
  list_ = nullptr;
  delete this;
}
