#include "updater/DownloadByteCounter.h"

void DownloadByteCounter::beginBody(bool lengthKnown, uint64_t length) {
  bodyReceived_ = 0;
  if (next_ != nullptr) next_->beginBody(lengthKnown, length);
}

void DownloadByteCounter::reportBody(uint64_t received) {
  // Each report gives the body's bytes so far; only the growth is new.
  if (received > bodyReceived_) total_ += received - bodyReceived_;
  bodyReceived_ = received;
  if (next_ != nullptr) next_->reportBody(received);
}

void DownloadByteCounter::endBody() {
  bodyReceived_ = 0;
  if (next_ != nullptr) next_->endBody();
}
