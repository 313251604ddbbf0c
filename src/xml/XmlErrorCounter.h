#pragma once

// Error handler for the DOM parser that counts fatal errors, so that a file
// which is not well formed (a truncated download above all) is told apart from
// a good one: the parser itself hands back a partial tree and raises nothing.

#include <xercesc/dom/DOMErrorHandler.hpp>

class XmlErrorCounter : public xercesc::DOMErrorHandler {
 public:
  bool handleError(const xercesc::DOMError& error) override;

  unsigned int getFatalCount() const { return fatalCount_; }
  void resetCount() { fatalCount_ = 0; }

 private:
  unsigned int fatalCount_ = 0;
};
