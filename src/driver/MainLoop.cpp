#include "driver/MainLoop.h"

#include <cstdint>

#include "driver/ExitStatus.h"
#include "driver/Settings.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "updater/FeedUpdater.h"

namespace {

constexpr unsigned TerminalWakeMilliseconds = 1000;
// Longer waits (a frequency of up to 2147483647 s) are slept in parts.
constexpr int64_t LongestSleepMilliseconds = 0x7FFFFFFF;

}  // namespace

int MainLoop::run(const Settings& settings, const std::function<bool()>& keepPolling) {
  FeedUpdater updater(settings.frequency, settings.fullCheckFrequency, settings.feedUrl,
                      settings.savePath, settings.getIgnoreList(), settings.downloadsPerUpdateMax);
  updater.checkFeed();
  if (settings.frequency == 0) {
    consolePrint("\n");
    return settings.strictExit && updater.isLastCheckFailed() ? ExitStatus::Failure
                                                              : ExitStatus::Success;
  }
  const bool terminal = isKeyInputTerminal();
  for (;;) {
    if (terminal) {
      sleepMilliseconds(TerminalWakeMilliseconds);
    } else {
      int64_t wait = updater.getMillisecondsToNextCheck();
      if (wait > LongestSleepMilliseconds) wait = LongestSleepMilliseconds;
      sleepMilliseconds(static_cast<unsigned>(wait));
    }
    if (keepPolling && !keepPolling()) return 0;
    updater.checkFeed();
  }
}
