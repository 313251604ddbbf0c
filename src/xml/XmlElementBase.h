#pragma once

// Interface of one element of an XML document's wrapper tree. Sizes passed
// with buffers must be at least 1; texts are cut to size - 1 bytes and always
// terminated. Number readers return false and leave the value unchanged when
// the text is not such a number.

class XmlAttributeList;
class XmlElement;

class XmlElementBase {
 public:
  virtual ~XmlElementBase() {}
  virtual XmlElement* createChild(const char* name) = 0;
  virtual void deleteChild(XmlElement* child) = 0;
  virtual void deleteAllChildren() = 0;
  virtual unsigned int getChildCount() = 0;
  virtual XmlElement* getChild(unsigned int index) = 0;
  virtual XmlElement* findChild(const char* name, unsigned int occurrence) = 0;
  virtual XmlAttributeList* getAttributes() = 0;
  virtual XmlElement* getParent() = 0;
  virtual void getTagName(char* buffer, int size) = 0;
  virtual bool getText(float& value) = 0;
  virtual bool getText(unsigned int& value) = 0;
  virtual bool getText(int& value) = 0;
  virtual bool getText(bool& value) = 0;
  virtual void getText(char* buffer, int size) = 0;
  virtual void setText(float value) = 0;
  virtual void setText(unsigned int value) = 0;
  virtual void setText(int value) = 0;
  virtual void setText(bool value) = 0;
  virtual void setText(const char* text) = 0;
  virtual void setTextFormatted(const char* format, ...) = 0;
};
