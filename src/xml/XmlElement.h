#pragma once

// Wrapper of one DOM element in an XmlDocument's tree. It owns the wrappers of
// its child elements (in document order, later ones appended) and its
// attribute list. Destroying a wrapper takes its element out of the DOM and
// releases it; discardTree() drops the wrappers and leaves the DOM alone.
//
// The children list is the tree's own record and is not refreshed from the
// DOM: setText on an element with child elements replaces them in the DOM but
// keeps their wrappers. createChild and the text writers let a DOMException
// from the DOM (an invalid name) reach the caller.

#include <xercesc/util/XercesDefs.hpp>

#include <vector>

#include "xml/XmlElementBase.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
XERCES_CPP_NAMESPACE_END

class XmlDocument;

class XmlElement : public XmlElementBase {
 public:
  // Appends itself to `parent`'s children when a parent is given; takes the
  // DOM document from `owner`.
  XmlElement(XmlDocument* owner, XmlElement* parent, xercesc::DOMElement* element);
  ~XmlElement() override;
  XmlElement(const XmlElement&) = delete;
  XmlElement& operator=(const XmlElement&) = delete;

  XmlElement* createChild(const char* name) override;
  void deleteChild(XmlElement* child) override;
  void deleteAllChildren() override;
  unsigned int getChildCount() override;
  XmlElement* getChild(unsigned int index) override;
  // The occurrence-th (from 0) child whose tag equals `name` regardless of case.
  XmlElement* findChild(const char* name, unsigned int occurrence) override;
  XmlAttributeList* getAttributes() override;
  XmlElement* getParent() override;
  void getTagName(char* buffer, int size) override;
  // atof of the text; never fails (0 for a text that is not a number).
  bool getText(float& value) override;
  // strtol with base 0, 0 to 2147483647.
  bool getText(unsigned int& value) override;
  // strtol with base 0, -2147483648 to 2147483647; trailing text ignored.
  bool getText(int& value) override;
  // Exactly "1" or "0".
  bool getText(bool& value) override;
  void getText(char* buffer, int size) override;
  void setText(float value) override;
  void setText(unsigned int value) override;
  void setText(int value) override;
  void setText(bool value) override;
  // Replaces every child node of the element by one text node.
  void setText(const char* text) override;
  void setTextFormatted(const char* format, ...) override __attribute__((format(printf, 2, 3)));

  xercesc::DOMElement* getDomElement() { return element_; }
  // Destroys this wrapper and its subtree without touching the DOM.
  void discardTree();

 private:
  bool readWholeNumber(long& number);
  void removeChildWrapper(XmlElement* child);

  XmlDocument* owner_;
  XmlElement* parent_;
  xercesc::DOMElement* element_;
  xercesc::DOMDocument* document_;
  std::vector<XmlElement*> children_;
  bool unlink_;
  XmlAttributeList* attributes_;
};
