/*
 * Converts DOM strings through the Xerces transcoder into std::string or a caller's fixed buffer.
 */
#include "xml/DomText.h"

#include <xercesc/util/XMLString.hpp>

#include <cstring>

std::string DomText::toLocal(const XMLCh* text) {
  if (text == nullptr) return std::string();
  char* local = xercesc::XMLString::transcode(text);
  if (local == nullptr) return std::string();
  std::string result(local);
  xercesc::XMLString::release(&local);
  return result;
}

void DomText::copyToBuffer(const XMLCh* text, char* buffer, int size) {
  if (buffer == nullptr || size < 1) return;
  std::string local = toLocal(text);
  // strncpy adds no terminator when the text fills the limit: with size 4, "abcdef" leaves "abc"
  // and needs the next line.
  std::strncpy(buffer, local.c_str(), static_cast<size_t>(size - 1));
  buffer[size - 1] = '\0';
}
