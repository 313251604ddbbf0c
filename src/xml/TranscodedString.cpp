/*
 * Pairs the Xerces transcode call with its release; a null text allocates nothing and releases
 * nothing.
 */
#include "xml/TranscodedString.h"

#include <xercesc/util/XMLString.hpp>

TranscodedString::TranscodedString(const char* text)
    : string_(text != nullptr ? xercesc::XMLString::transcode(text) : nullptr) {}

TranscodedString::~TranscodedString() {
  if (string_ != nullptr) xercesc::XMLString::release(&string_);
}
