#pragma once

// A POSIX pseudo-terminal for tests of what a program shows on a terminal.
//
// output() is a stream on the terminal side (isatty holds for it) with the
// given width; everything written there is collected from the other side by a
// thread of its own, so a writer never blocks on a full terminal. finish()
// closes the terminal side and returns every byte that came out of it, after
// the terminal's own output processing (a line end becomes CR LF).

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

class PseudoTerminal {
 public:
  explicit PseudoTerminal(unsigned short columns);
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // False when no pseudo-terminal could be opened; the rest then does nothing.
  bool isOpen() const { return output_ != nullptr; }
  FILE* output() const { return output_; }

  // Closes output() and gives everything written to it; once only.
  std::string finish();

 private:
  int master_ = -1;
  FILE* output_ = nullptr;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string collected_;
  std::thread reader_;
};
