#pragma once

// Watches the bytes of one transfer arrive and tells when it makes no real
// progress: fewer than getMinimumBytes() bytes within the last
// getWindowMilliseconds(), measured from the transfer's start. A server that
// trickles a byte now and then is never stalled long enough for the receive
// time-out, so without this a download could last for ever.
//
// Pure bookkeeping over times the caller gives; keeps at most about
// getMinimumBytes() records.

#include <cstdint>
#include <deque>

class TransferProgress {
 public:
  static constexpr int64_t DefaultWindowMilliseconds = 60000;
  static constexpr uint64_t DefaultMinimumBytes = 1024;

  // Starts watching at `startMilliseconds` with the limits in force now.
  explicit TransferProgress(int64_t startMilliseconds);

  // `bytes` arrived at `nowMilliseconds` (never earlier than the last call).
  void record(int64_t nowMilliseconds, uint64_t bytes);

  // True when at least a window has passed since the start and fewer than
  // the minimum arrived in the window that ends at `nowMilliseconds`.
  bool isTooSlow(int64_t nowMilliseconds);

  // Limits for transfers that start from now on; tests shorten the window.
  static void setLimits(int64_t windowMilliseconds, uint64_t minimumBytes);
  static void restoreDefaultLimits();
  static int64_t getWindowMilliseconds();
  static uint64_t getMinimumBytes();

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
