#include "updater/ProgressLine.h"

#include <cinttypes>
#include <cstdio>

#include "platform/Console.h"

void ProgressLine::beginBody(bool lengthKnown, uint64_t length) {
  active_ = isConsoleTerminal();
  if (!active_) return;
  lengthKnown_ = lengthKnown;
  length_ = length;
  start_ = clock_->getMilliseconds();
  prefix_ = getConsoleOpenLine();
  lastDraw_ = start_;
  written_ = false;
  shownLength_ = 0;
}

void ProgressLine::reportBody(uint64_t received) {
  if (!active_) return;
  const int64_t now = clock_->getMilliseconds();
  if (now - start_ <= FirstDrawMilliseconds || now - lastDraw_ < RedrawMilliseconds) return;
  draw(formatProgress(received, lengthKnown_, length_, now - start_));
  lastDraw_ = now;
}

void ProgressLine::endBody() {
  if (!active_) return;
  active_ = false;
  if (!written_) return;
  // Blanked and written again up to the line's own text, where the cursor was
  // before the body began.
  consolePrint("\r%s%s\r%s", prefix_.c_str(), std::string(shownLength_, ' ').c_str(),
               prefix_.c_str());
}

void ProgressLine::draw(const std::string& text) {
  unsigned width = getConsoleWidth();
  if (width == 0) width = AssumedWidth;
  // Bytes stand for columns: no character takes more columns than bytes. The
  // last column stays free, since a Windows console wraps as soon as it is
  // written.
  const auto fits = [&](const std::string& candidate) {
    return prefix_.size() + candidate.size() < width;
  };
  // A narrow line drops the rate first, then everything.
  std::string shown = text;
  if (!fits(shown)) shown = text.substr(0, text.rfind(", "));
  if (!fits(shown)) shown.clear();
  if (shown.empty() && shownLength_ == 0) return;
  const size_t blanks = shownLength_ > shown.size() ? shownLength_ - shown.size() : 0;
  consolePrint("\r%s%s%s", prefix_.c_str(), shown.c_str(), std::string(blanks, ' ').c_str());
  written_ = true;
  shownLength_ = shown.size();
}

std::string ProgressLine::formatProgress(uint64_t received, bool lengthKnown, uint64_t length,
                                         int64_t elapsedMilliseconds) {
  std::string text = formatBytes(received);
  if (lengthKnown) {
    // A body longer than declared is kept whole; its share stops at 100.
    unsigned percent = 100;
    if (length > 0 && received < length) {
      percent = static_cast<unsigned>(static_cast<long double>(received) * 100 / length);
    }
    char share[16];
    std::snprintf(share, sizeof share, " (%u%%)", percent);
    text += " of " + formatBytes(length) + share;
  }
  const uint64_t elapsed = static_cast<uint64_t>(elapsedMilliseconds);
  // Per second, without overflow for any count of bytes.
  const uint64_t rate = received / elapsed * 1000 + received % elapsed * 1000 / elapsed;
  return text + ", " + formatBytes(rate) + "/s";
}

std::string ProgressLine::formatBytes(uint64_t bytes) {
  static const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
  char text[32];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%" PRIu64 " B", bytes);
    return text;
  }
  uint64_t unit = 1024;
  size_t index = 0;
  while (index + 1 < sizeof units / sizeof units[0] && bytes / unit >= 1024) {
    unit *= 1024;
    ++index;
  }
  std::snprintf(text, sizeof text, "%" PRIu64 ".%" PRIu64 " %s", bytes / unit,
                bytes % unit * 10 / unit, units[index]);
  return text;
}
