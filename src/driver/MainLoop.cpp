/*
 * Runs feed checks in turn with sleeps, and asks after each sleep whether to stop, to go on
 * polling or to take new settings. The FeedUpdater holds the timing and the last report. It
 * receives its settings when it is made, so a reload replaces it whole.
 */
#include "driver/MainLoop.h"

#include <cstdint>
#include <memory>

#include "driver/ExitStatus.h"
#include "driver/Settings.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/ProcessSignals.h"
#include "updater/CheckReport.h"
#include "updater/FeedUpdater.h"

namespace {

constexpr unsigned TerminalWakeMilliseconds = 1000;
// Longer waits (a frequency of up to 2147483647 s) are slept in parts.
constexpr int64_t LongestSleepMilliseconds = 0x7FFFFFFF;

std::unique_ptr<FeedUpdater> makeUpdater(Console& console, const Settings& settings, Clock* clock) {
  auto updater = std::make_unique<FeedUpdater>(
      settings.frequency, settings.fullCheckFrequency, settings.feedUrl, settings.savePath,
      settings.getIgnoreList(), settings.downloadsPerUpdateMax);
  updater->setOwnFiles({settings.configurationPath, settings.statusFile});
  updater->setClock(clock);
  updater->setConsole(&console);
  return updater;
}

// Checks when one is due and tells the hook of a check that ran.
void check(FeedUpdater& updater, const MainLoop::Hooks& hooks, bool single) {
  // checkFeed() may return without a check when none is due; an unchanged report number tells that
  // case, and the hook is not called.
  const unsigned before = updater.getLastReport().number;
  updater.checkFeed();
  const CheckReport report = updater.getLastReport();
  if (report.number == before || report.stopped || !hooks.checked) return;
  hooks.checked(report, single ? -1 : updater.getMillisecondsToNextCheck());
}

int stop(Console& console) {
  if (!console.getOpenLine().empty()) console.print("Stopped\n");
  return ExitStatus::Success;
}

}  // namespace

int MainLoop::run(Console& console, const Settings& settings,
                  const std::function<bool()>& keepPolling, const Hooks& hooks, Clock* clock) {
  std::unique_ptr<FeedUpdater> updater = makeUpdater(console, settings, clock);
  // A pointer, so that a reload can switch settings; what it points to must stay alive while the
  // loop runs.
  const Settings* current = &settings;
  const bool terminal = console.isKeyInputTerminal();
  for (;;) {
    // A reload may turn polling into one last check.
    check(*updater, hooks, current->frequency == 0);
    if (ProcessSignals::isStopRequested()) return stop(console);
    if (current->frequency == 0) {
      console.print("\n");
      return current->strictExit && updater->isLastCheckFailed() ? ExitStatus::Failure
                                                                 : ExitStatus::Success;
    }
    if (terminal) {
      clock->sleepMilliseconds(TerminalWakeMilliseconds);
    } else {
      int64_t wait = updater->getMillisecondsToNextCheck();
      // For a wait of 3000000000 ms this sleeps 2147483647 ms, and the next round sleeps what is
      // left.
      if (wait > LongestSleepMilliseconds) wait = LongestSleepMilliseconds;
      clock->sleepMilliseconds(static_cast<unsigned>(wait));
    }
    // Asked again because a stop may arrive during the sleep; otherwise a reload and another check
    // would come first.
    if (ProcessSignals::isStopRequested()) return stop(console);
    if (keepPolling && !keepPolling()) return 0;
    if (hooks.reload) {
      const Settings* next = hooks.reload();
      if (next != nullptr) {
        current = next;
        updater = makeUpdater(console, *current, clock);
      }
    }
  }
}
