#pragma once

// Interface of one attribute of an XML element: read its name and value,
// change its value. Sizes passed with buffers must be at least 1; texts are cut
// to size - 1 bytes and always terminated.

class XmlAttrBase {
 public:
  virtual ~XmlAttrBase() {}
  virtual void getName(char* buffer, int size) = 0;
  virtual void getValue(char* buffer, int size) = 0;
  // "%f", "%u", "%i", "1"/"0", the text itself, printf-style formatting.
  virtual void setValue(float value) = 0;
  virtual void setValue(unsigned int value) = 0;
  virtual void setValue(int value) = 0;
  virtual void setValue(bool value) = 0;
  virtual void setValue(const char* value) = 0;
  virtual void setValueFormatted(const char* format, ...) = 0;
};
