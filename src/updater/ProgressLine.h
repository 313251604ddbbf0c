#pragma once

// Shows how far a download has come at the end of the console line that
// announced it, when console output is a terminal or a Windows console.
//
// Once a body has been arriving for more than a second, the line is redrawn
// in place at most four times a second: a carriage return, the text already
// printed on the line exactly as it was printed, then the bytes received, the
// share of the declared length when there is one, and the average rate, for
// instance "1.5 MiB of 4.0 MiB (37%), 812.4 KiB/s". When the body ends the
// progress is blanked out and the cursor put back after the line's own text,
// so what finishes the line ("Done", "Failed") shows as it would without a
// terminal. Only carriage returns, the line's text and spaces are written,
// which every terminal and console shows alike. Where the line is too narrow
// the rate is left out, and where even that would not fit nothing is drawn.
// Without a terminal nothing at all is written.
//
// Times come from the clock it is given, by default the system's.

#include <cstdint>
#include <string>

#include "http/DownloadObserver.h"
#include "platform/Clock.h"

class ProgressLine : public DownloadObserver {
 public:
  // A body is shown once it has run longer than this.
  static constexpr int64_t FirstDrawMilliseconds = 1000;
  // The least time between two drawings.
  static constexpr int64_t RedrawMilliseconds = 250;
  // Taken for a terminal that does not tell its width.
  static constexpr unsigned AssumedWidth = 80;

  // Not owned; it must outlive its use.
  void setClock(Clock* clock) { clock_ = clock; }

  void beginBody(bool lengthKnown, uint64_t length) override;
  void reportBody(uint64_t received) override;
  void endBody() override;

  // The progress text for `received` bytes after `elapsedMilliseconds` (more
  // than 0), `length` counting only when `lengthKnown`.
  static std::string formatProgress(uint64_t received, bool lengthKnown, uint64_t length,
                                    int64_t elapsedMilliseconds);

  // "512 B", "1.5 KiB", "12.0 MiB", "3.2 GiB": rounded down to a tenth.
  static std::string formatBytes(uint64_t bytes);

 private:
  void draw(const std::string& text);

  Clock* clock_ = Clock::getSystemClock();
  bool active_ = false;
  bool lengthKnown_ = false;
  uint64_t length_ = 0;
  int64_t start_ = 0;
  // The line's own text, taken when the body began.
  std::string prefix_;
  // Something was drawn: the cursor must be put back.
  bool written_ = false;
  int64_t lastDraw_ = 0;
  // Length of the progress now visible after the prefix.
  size_t shownLength_ = 0;
};
