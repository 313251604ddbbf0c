#include "driver/MainLoop.h"

#include "driver/ExitStatus.h"
#include "driver/Settings.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "updater/FeedUpdater.h"

int MainLoop::run(const Settings& settings, const std::function<bool()>& keepPolling) {
  FeedUpdater updater(settings.frequency, settings.fullCheckFrequency, settings.feedUrl,
                      settings.savePath, settings.getIgnoreList(), settings.downloadsPerUpdateMax);
  updater.checkFeed();
  if (settings.frequency == 0) {
    consolePrint("\n");
    return settings.strictExit && updater.isLastCheckFailed() ? ExitStatus::Failure
                                                              : ExitStatus::Success;
  }
  for (;;) {
    sleepMilliseconds(1000);
    if (keepPolling && !keepPolling()) return 0;
    updater.checkFeed();
  }
}
