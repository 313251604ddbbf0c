#pragma once

// Counts the body bytes of every download it is told of and passes each call
// on to the next observer (a progress display), so that a check can say how
// much it fetched.

#include <cstdint>

#include "http/DownloadObserver.h"

class DownloadByteCounter : public DownloadObserver {
 public:
  // `next` (null: nobody) is not owned and must outlive its use.
  explicit DownloadByteCounter(DownloadObserver* next) : next_(next) {}

  void beginBody(bool lengthKnown, uint64_t length) override;
  void reportBody(uint64_t received) override;
  void endBody() override;

  // Bytes of all bodies since the last reset.
  uint64_t getTotal() const { return total_; }
  void reset() { total_ = 0; }

 private:
  DownloadObserver* next_;
  uint64_t total_ = 0;
  // Of the body in progress: what reportBody said last.
  uint64_t bodyReceived_ = 0;
};
