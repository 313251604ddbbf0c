#include "xml/XmlErrorCounter.h"

#include <xercesc/dom/DOMError.hpp>

bool XmlErrorCounter::handleError(const xercesc::DOMError& error) {
  if (error.getSeverity() == xercesc::DOMError::DOM_SEVERITY_FATAL_ERROR) ++fatalCount_;
  // The scanner stops at the first fatal error by itself; going on here keeps
  // validity errors (no grammar, undeclared elements) from failing a parse.
  return true;
}
