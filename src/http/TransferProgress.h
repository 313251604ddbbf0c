#pragma once

// Watches the bytes of one transfer arrive and tells when it makes no real
// progress: fewer than the limits' progressMinimumBytes within the last
// progressWindowMilliseconds, measured from the transfer's start; by default
// less than 1 KiB/s over the last 60 s (see TransferLimits). A server that trickles a few bytes now
// and then is never stalled long enough for the receive time-out, so without
// this a download could last for ever.
//
// Pure bookkeeping over times the caller gives. Arrivals close together are
// kept as one record, so a transfer keeps at most about window / MergeSpan
// records however small its receives.

#include <cstdint>
#include <deque>

#include "net/TransferLimits.h"

class TransferProgress {
 public:
  // Arrivals within this span of a record are added to it, as if they had
  // all come with its first: a window may then lose them up to this span
  // early, a small error against a window of seconds.
  static constexpr int64_t MergeMilliseconds = 100;

  // Starts watching at `startMilliseconds` by the progress limits of `limits`.
  explicit TransferProgress(int64_t startMilliseconds,
                            const TransferLimits& limits = TransferLimits());

  // `bytes` arrived at `nowMilliseconds` (never earlier than the last call).
  void record(int64_t nowMilliseconds, uint64_t bytes);

  // True when at least a window has passed since the start and fewer than
  // the minimum arrived in the window that ends at `nowMilliseconds`.
  bool isTooSlow(int64_t nowMilliseconds);

 private:
  struct Arrival {
    int64_t time;
    uint64_t bytes;
  };

  int64_t start_;
  int64_t window_;
  uint64_t minimum_;
  // Newest last. Older arrivals are dropped once the newer ones reach the
  // minimum on their own: those fall out of the window first anyway.
  std::deque<Arrival> arrivals_;
  uint64_t sum_ = 0;
};
