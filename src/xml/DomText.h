#pragma once

// DOM text (UTF-16) taken back into the local code page for the callers of the
// XML layer.

#include <xercesc/util/XercesDefs.hpp>

#include <string>

class DomText {
 public:
  // `text` converted to the local code page; empty for null.
  static std::string toLocal(const XMLCh* text);

  // Copies `text`, converted, into `buffer` as strncpy does with a limit of
  // size - 1 bytes, and always terminates it. Nothing happens when `size` is
  // below 1.
  static void copyToBuffer(const XMLCh* text, char* buffer, int size);
};
