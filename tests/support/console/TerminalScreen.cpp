/*
 * Replays output on a grid of rows that grows as the cursor (row_, column_) moves down. play()
 * handles the controls itself and hands printable bytes to put(), which wraps and stores them; the
 * getters trim trailing blanks.
 */
#include "support/console/TerminalScreen.h"

#include <cstdio>

namespace {

std::string trimmed(const std::string& row) {
  const size_t end = row.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : row.substr(0, end + 1);
}

std::string describe(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    text += hex;
  }
  return text;
}

}  // namespace

std::string& TerminalScreen::row() {
  if (rows_.size() <= row_) rows_.resize(row_ + 1);
  return rows_[row_];
}

void TerminalScreen::put(char byte) {
  // The wrap waits for the next printable byte: with 80 columns, the 80th character only fills the
  // row and the 81st starts the next one.
  if (column_ >= columns_) {
    ++wraps_;
    ++row_;
    column_ = 0;
  }
  std::string& cells = row();
  // A line feed keeps the column, so cells to its left may not exist yet: "ab", LF, "c" gives a
  // second row of two blanks and "c".
  if (cells.size() <= column_) cells.resize(column_ + 1, ' ');
  cells[column_++] = byte;
}

void TerminalScreen::play(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r') {
      frames_.push_back(trimmed(row()));
      column_ = 0;
    } else if (c == '\n') {
      ++row_;
      row();
    } else if (c == '\b') {
      if (column_ > 0) --column_;
    } else if (c == 0x1B) {
      const bool eraseToEnd = bytes.compare(i, 3, "\x1B[K") == 0;
      const bool eraseToEndZero = bytes.compare(i, 4, "\x1B[0K") == 0;
      if (eraseToEnd || eraseToEndZero) {
        std::string& cells = row();
        if (cells.size() > column_) cells.resize(column_);
        // The loop's own ++i steps over the ESC, so only the rest is skipped here: 2 bytes for ESC
        // [ K, 3 for ESC [ 0 K.
        i += eraseToEnd ? 2 : 3;
      } else {
        // Up to four bytes are recorded, but only the ESC is consumed; those after it are played
        // as usual.
        unexpected_.push_back(describe(bytes.substr(i, 4)));
      }
    } else if (c < 0x20 || c == 0x7F) {
      unexpected_.push_back(describe(bytes.substr(i, 1)));
    } else {
      put(static_cast<char>(c));
    }
  }
}

std::vector<std::string> TerminalScreen::getRows() const {
  std::vector<std::string> rows;
  for (const std::string& cells : rows_) rows.push_back(trimmed(cells));
  return rows;
}

std::string TerminalScreen::getText() const {
  std::string text;
  const std::vector<std::string> rows = getRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) text += '\n';
    text += rows[i];
  }
  return text;
}
