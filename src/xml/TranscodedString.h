#pragma once

// Owner of one UTF-16 copy of a narrow local-code-page text, made for a DOM
// call. The copy is released when the holder goes, on every path out of the
// caller, also when the DOM call raises an exception.

#include <xercesc/util/XercesDefs.hpp>

class TranscodedString {
 public:
  // `text` may be null; the holder then holds none. The XML library must be
  // started first.
  explicit TranscodedString(const char* text);
  ~TranscodedString();
  TranscodedString(const TranscodedString&) = delete;
  TranscodedString& operator=(const TranscodedString&) = delete;

  // The UTF-16 copy, or null; valid as long as the holder.
  const XMLCh* getString() const { return string_; }

 private:
  XMLCh* string_;
};
