/*
 * Writes the given content to a file and parses it only on request.
 */
#include "support/XmlFile.h"

XmlFile::XmlFile(const std::string& content, const std::string& name)
    : path_(dir_.file(name)), document_(new XmlDocument(path_.c_str())) {
  dir_.write(name, content);
}

XmlElement* XmlFile::parse() {
  if (!document_->parse()) return nullptr;
  return document_->getRootElement();
}
