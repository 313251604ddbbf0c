#pragma once

// Catches everything printed to its console while it lives: hand console()
// to the class under test.

#include <cstdio>
#include <memory>
#include <string>

#include "platform/Console.h"

class ConsoleCapture {
 public:
  explicit ConsoleCapture(ConsoleJournal journal = ConsoleJournal::NotJournal,
                          KeyInput keys = KeyInput::System);
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  // A console that prints into the capture, neither a journal nor a terminal
  // unless made with `journal`; key input as the system says unless `keys`.
  Console& console() { return *console_; }

  // What was printed since the previous call (or since construction).
  std::string take();

 private:
  FILE* file_;
  long taken_ = 0;
  std::unique_ptr<Console> console_;
};
