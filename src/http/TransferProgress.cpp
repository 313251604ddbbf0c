#include "http/TransferProgress.h"

namespace {

int64_t windowMilliseconds = TransferProgress::DefaultWindowMilliseconds;
uint64_t minimumBytes = TransferProgress::DefaultMinimumBytes;

}  // namespace

TransferProgress::TransferProgress(int64_t startMilliseconds)
    : start_(startMilliseconds), window_(windowMilliseconds), minimum_(minimumBytes) {}

void TransferProgress::record(int64_t nowMilliseconds, uint64_t bytes) {
  if (bytes == 0) return;
  sum_ += bytes;
  if (!arrivals_.empty() && nowMilliseconds - arrivals_.back().time < MergeMilliseconds) {
    arrivals_.back().bytes += bytes;
  } else {
    arrivals_.push_back({nowMilliseconds, bytes});
  }
  while (arrivals_.size() > 1 && sum_ - arrivals_.front().bytes >= minimum_) {
    sum_ -= arrivals_.front().bytes;
    arrivals_.pop_front();
  }
}

bool TransferProgress::isTooSlow(int64_t nowMilliseconds) {
  if (nowMilliseconds - start_ < window_) return false;
  while (!arrivals_.empty() && arrivals_.front().time <= nowMilliseconds - window_) {
    sum_ -= arrivals_.front().bytes;
    arrivals_.pop_front();
  }
  return sum_ < minimum_;
}

void TransferProgress::setLimits(int64_t window, uint64_t minimum) {
  windowMilliseconds = window;
  minimumBytes = minimum;
}

void TransferProgress::restoreDefaultLimits() {
  setLimits(DefaultWindowMilliseconds, DefaultMinimumBytes);
}

int64_t TransferProgress::getWindowMilliseconds() { return windowMilliseconds; }

uint64_t TransferProgress::getMinimumBytes() { return minimumBytes; }
