#include "xml/XmlErrorCounter.h"

#include <xercesc/dom/DOMError.hpp>
#include <xercesc/dom/DOMLocator.hpp>

#include "xml/DomText.h"

bool XmlErrorCounter::handleError(const xercesc::DOMError& error) {
  if (error.getSeverity() == xercesc::DOMError::DOM_SEVERITY_FATAL_ERROR) {
    if (fatalCount_ == 0) {
      const xercesc::DOMLocator* location = error.getLocation();
      if (location != nullptr && location->getLineNumber() > 0) {
        firstFatalLine_ = static_cast<unsigned long>(location->getLineNumber());
      }
      firstFatalMessage_ = DomText::toLocal(error.getMessage());
    }
    ++fatalCount_;
  }
  // The scanner stops at the first fatal error by itself; going on here keeps
  // validity errors (no grammar, undeclared elements) from failing a parse.
  return true;
}

void XmlErrorCounter::resetCount() {
  fatalCount_ = 0;
  firstFatalLine_ = 0;
  firstFatalMessage_.clear();
}
