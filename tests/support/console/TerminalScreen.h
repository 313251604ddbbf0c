#pragma once

// Plays bytes onto a model of a terminal screen, as a terminal shows them.
//
// Known: printable bytes (each takes one cell; tests print ASCII), CR (to the
// first column), LF (one row down, same column), BS (one column back, not
// past the first) and ESC [ K / ESC [ 0 K (blank from the cursor to the end of
// the row). A printable byte in a full row wraps to the next row first, as
// xterm does. Anything else is no text a progress line may write: it is
// recorded in getUnexpected() and not shown.

#include <string>
#include <vector>

class TerminalScreen {
 public:
  explicit TerminalScreen(unsigned columns) : columns_(columns) {}

  void play(const std::string& bytes);

  // Every row, trailing blanks cut, as a terminal shows it: a blank written
  // and a cell never written look the same.
  std::vector<std::string> getRows() const;
  // The rows joined with "\n": what today's output reads without a terminal.
  std::string getText() const;

  // The cursor row as it showed just before each carriage return, trailing
  // blanks cut: every state of a line that was redrawn.
  const std::vector<std::string>& getFrames() const { return frames_; }

  // Descriptions of the bytes that are neither text nor a known control.
  const std::vector<std::string>& getUnexpected() const { return unexpected_; }
  // How often text ran past the last column onto the next row.
  unsigned getWraps() const { return wraps_; }

 private:
  void put(char byte);
  std::string& row();

  unsigned columns_;
  std::vector<std::string> rows_{std::string()};
  size_t row_ = 0;
  size_t column_ = 0;
  std::vector<std::string> frames_;
  std::vector<std::string> unexpected_;
  unsigned wraps_ = 0;
};
