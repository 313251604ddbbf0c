/*
 * Gates checks by elapsed time and composes the URL each one requests. startCheck records the
 * clock reading, advances the count and may reset the feed time in one step, so makeRequestUrl
 * called after it describes the check just started. setFeedTime then stores the time for the
 * following request.
 */
#include "updater/CheckSchedule.h"

#include <cstdio>
#include <cstring>

#include "platform/Clock.h"

CheckSchedule::CheckSchedule(Clock& clock, unsigned frequency, unsigned fullCheckFrequency,
                             const std::string& feedUrl)
    : clock_(&clock),
      frequency_(frequency),
      feedUrl_(feedUrl),
      fullCheckFrequency_(fullCheckFrequency) {
  setFeedTime(ZeroFeedTime);
}

void CheckSchedule::setClock(Clock& clock) { clock_ = &clock; }

bool CheckSchedule::startCheck() {
  const int64_t now = clock_->getMilliseconds();
  if (checked_ && now - lastCheckTime_ <= static_cast<int64_t>(frequency_) * 1000) return false;
  checked_ = true;
  lastCheckTime_ = now;
  ++checkCount_;
  // With a full check frequency of 3 the count runs 1, 2, 3, so the third, sixth and ninth checks
  // reset the time.
  if (checkCount_ >= fullCheckFrequency_) {
    checkCount_ = 0;
    setFeedTime(ZeroFeedTime);
  }
  return true;
}

int64_t CheckSchedule::getMillisecondsToNextCheck() const {
  if (!checked_) return 0;
  // The clock never goes back, and 64 bits hold every frequency times 1000.
  const int64_t due = lastCheckTime_ + static_cast<int64_t>(frequency_) * 1000 + 1;
  const int64_t now = clock_->getMilliseconds();
  // startCheck refuses a difference equal to the interval, hence the extra millisecond: a 60 s
  // interval begun at 1000 is due at 61001.
  return due > now ? due - now : 0;
}

bool CheckSchedule::makeRequestUrl(std::string* url) const {
  url->clear();
  char composed[RequestUrlSize];
  const int length =
      std::snprintf(composed, sizeof composed, "%s&time=%s", feedUrl_.c_str(), feedTime_);
  // snprintf returns the length the whole text needs, so a cut URL shows here: 511 characters fit,
  // 512 do not.
  if (length < 0 || length >= RequestUrlSize) return false;
  url->assign(composed, static_cast<size_t>(length));
  return true;
}

bool CheckSchedule::isFullFeedAsked() const { return std::strcmp(feedTime_, ZeroFeedTime) == 0; }

void CheckSchedule::setFeedTime(const char* time) {
  size_t length = 0;
  while (length + 1 < sizeof feedTime_ && time[length] != '\0') ++length;
  std::memcpy(feedTime_, time, length);
  feedTime_[length] = '\0';
}
