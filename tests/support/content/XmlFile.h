#pragma once

// An XML file in a fresh temporary folder with an XmlDocument over it, for the
// tests of the XML layer and of its users. The XML library must be started.

#include <memory>
#include <string>

#include "support/files/TempDir.h"
#include "xml/XmlDocument.h"

class XmlFile {
 public:
  // Writes `content` to `name` in a new folder; does not parse it.
  explicit XmlFile(const std::string& content, const std::string& name = "test.xml");

  // Parses the file; the document's root element, or null.
  XmlElement* parse();

  XmlDocument& document() { return *document_; }
  const TempDir& dir() const { return dir_; }
  const std::string& path() const { return path_; }
  // Current content of the file on disk.
  std::string content() const { return readFile(path_); }

 private:
  TempDir dir_;
  std::string path_;
  std::unique_ptr<XmlDocument> document_;
};

// An element's tag name, "(null)" for no element.
std::string tagOf(XmlElement* element);
// An element's text content, read through a 256-byte buffer.
std::string textOf(XmlElement* element);
// The document's last error text.
std::string errorTextOf(XmlDocument& document);
