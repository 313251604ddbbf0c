#pragma once

// Error handler for the DOM parser that counts fatal errors, so that a file
// which is not well formed (a truncated download above all) is told apart from
// a good one: the parser itself hands back a partial tree and raises nothing.
// It keeps where the first fatal error was and what the parser said of it, so
// that a hand-written file's fault can be shown to the person who wrote it.

#include <xercesc/dom/DOMErrorHandler.hpp>

#include <string>

class XmlErrorCounter : public xercesc::DOMErrorHandler {
 public:
  bool handleError(const xercesc::DOMError& error) override;

  unsigned int getFatalCount() const { return fatalCount_; }
  void resetCount();

  // The line of the first fatal error since the last reset (0: none, or the
  // parser gave no line) and the parser's message for it (empty: none).
  unsigned long getFirstFatalLine() const { return firstFatalLine_; }
  const std::string& getFirstFatalMessage() const { return firstFatalMessage_; }

 private:
  unsigned int fatalCount_ = 0;
  unsigned long firstFatalLine_ = 0;
  std::string firstFatalMessage_;
};
