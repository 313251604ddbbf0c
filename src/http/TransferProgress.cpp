/*
 * Keeps a running byte total beside a queue of arrivals, so a check only drops old records from
 * the front and compares the total with the minimum.
 */
#include "http/TransferProgress.h"

TransferProgress::TransferProgress(int64_t startMilliseconds, const TransferLimits& limits)
    : start_(startMilliseconds),
      window_(limits.progressWindowMilliseconds),
      minimum_(limits.progressMinimumBytes) {}

void TransferProgress::record(int64_t nowMilliseconds, uint64_t bytes) {
  if (bytes == 0) return;
  sum_ += bytes;
  if (!arrivals_.empty() && nowMilliseconds - arrivals_.back().time < MergeMilliseconds) {
    arrivals_.back().bytes += bytes;
  } else {
    arrivals_.push_back({nowMilliseconds, bytes});
  }
  // With a minimum of 100 and records of 60, 50 and 60, the first goes, since the other two still
  // hold 110; the 50 stays, as 60 alone would fall short.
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
