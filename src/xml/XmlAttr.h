#pragma once

// Wrapper of one DOM attribute, owned by the XmlAttributeList of its element.
// Destroying it takes the attribute off the element; discard() leaves the DOM
// alone. The setters let a DOMException from the DOM reach the caller.

#include <xercesc/util/XercesDefs.hpp>

#include "xml/XmlAttrBase.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMAttr;
XERCES_CPP_NAMESPACE_END

class XmlAttributeList;

class XmlAttr : public XmlAttrBase {
 public:
  // Appends itself to `list`, which then owns it.
  XmlAttr(XmlAttributeList* list, xercesc::DOMAttr* attribute);
  ~XmlAttr() override;
  XmlAttr(const XmlAttr&) = delete;
  XmlAttr& operator=(const XmlAttr&) = delete;

  void getName(char* buffer, int size) override;
  void getValue(char* buffer, int size) override;
  void setValue(float value) override;
  void setValue(unsigned int value) override;
  void setValue(int value) override;
  void setValue(bool value) override;
  void setValue(const char* value) override;
  void setValueFormatted(const char* format, ...) override __attribute__((format(printf, 2, 3)));

  xercesc::DOMAttr* getDomAttr() { return attribute_; }
  // Destroys the wrapper without touching the DOM.
  void discard();

 private:
  XmlAttributeList* list_;
  xercesc::DOMAttr* attribute_;
};
