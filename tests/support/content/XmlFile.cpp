/*
 * Puts XML content into a temporary folder with a document over it, and reads names, texts and
 * errors through fixed buffers into strings.
 */
#include "support/content/XmlFile.h"

#include "xml/XmlElement.h"

// The document gets its path before the file exists; the file is written in the body, ahead of any
// parse().
XmlFile::XmlFile(const std::string& content, const std::string& name)
    : path_(dir_.file(name)), document_(new XmlDocument(path_.c_str())) {
  dir_.write(name, content);
}

XmlElement* XmlFile::parse() {
  if (!document_->parse()) return nullptr;
  return document_->getRootElement();
}

std::string tagOf(XmlElement* element) {
  if (element == nullptr) return "(null)";
  char name[64];
  element->getTagName(name, sizeof name);
  return name;
}

// Unlike tagOf(), this needs a non-null element.
std::string textOf(XmlElement* element) {
  char text[256];
  element->getText(text, sizeof text);
  return text;
}

std::string errorTextOf(XmlDocument& document) {
  char text[128];
  document.getLastError(text, sizeof text);
  return text;
}
