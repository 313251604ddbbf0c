#pragma once

// The attribute wrappers of one DOM element, made once when the list is built.
// An attribute that setAttribute adds later has no wrapper until the element
// is wrapped anew (a new parse). Destroying the list takes every wrapped
// attribute off the element; discard() leaves the DOM alone.
//
// No virtual destructor: the owning XmlElement destroys it by this type.

#include <xercesc/util/XercesDefs.hpp>

#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
class DOMNamedNodeMap;
XERCES_CPP_NAMESPACE_END

class XmlAttr;

class XmlAttributeList final {
 public:
  explicit XmlAttributeList(xercesc::DOMElement* element);
  ~XmlAttributeList();
  XmlAttributeList(const XmlAttributeList&) = delete;
  XmlAttributeList& operator=(const XmlAttributeList&) = delete;

  virtual unsigned int getCount();
  // Null when `index` is not below the count.
  virtual XmlAttr* getAttribute(unsigned int index);
  // First wrapper whose name equals `name` regardless of case, or null.
  virtual XmlAttr* findAttribute(const char* name);
  // Add or change attribute `name` on the element ("%f", "%u", "%i", "1"/"0",
  // the text itself, printf-style). No wrapper is made. A DOMException for an
  // invalid name reaches the caller.
  virtual void setAttribute(const char* name, float value);
  virtual void setAttribute(const char* name, unsigned int value);
  virtual void setAttribute(const char* name, int value);
  virtual void setAttribute(const char* name, bool value);
  virtual void setAttribute(const char* name, const char* value);
  virtual void setAttributeFormatted(const char* name, const char* format, ...)
      __attribute__((format(printf, 3, 4)));
  // Destroys `attribute` (nothing when null), taking it off the element.
  virtual void deleteAttribute(XmlAttr* attribute);
  virtual void deleteAllAttributes();

  xercesc::DOMElement* getDomElement() { return element_; }
  void attach(XmlAttr* attribute);
  void detach(XmlAttr* attribute);
  // Destroys the list and its wrappers without touching the DOM.
  void discard();

 private:
  xercesc::DOMElement* element_;
  xercesc::DOMNamedNodeMap* attributeMap_;
  std::vector<XmlAttr*> attributes_;
  bool unlink_;
};
