#pragma once

// Catches everything printed through consolePrint while it lives.

#include <cstdio>
#include <string>

class ConsoleCapture {
 public:
  ConsoleCapture();
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  // What was printed since the previous call (or since construction).
  std::string take();

 private:
  FILE* file_;
  long taken_ = 0;
};
