#pragma once

// Interface of one XML file on disk with the DOM document read from it (or
// made for it) and the tree of element wrappers over that document.

class XmlElement;

class XmlDocumentBase {
 public:
  virtual ~XmlDocumentBase() {}
  virtual const char* getFileName() = 0;
  virtual void setFileName(const char* fileName) = 0;
  virtual bool parse() = 0;
  virtual bool write() = 0;
  virtual void clear() = 0;
  virtual void reset() = 0;
  virtual XmlElement* createRootElement(const char* tagName) = 0;
  virtual XmlElement* getRootElement() = 0;
  virtual int getLastError(char* buffer, unsigned size) = 0;
  virtual void setLastError(int code, const char* text) = 0;
};
