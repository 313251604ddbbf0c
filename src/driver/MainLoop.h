#pragma once

// The polling loop: one feed check, then, unless the frequency is 0, further
// check calls for as long as the process runs; each call decides from the
// clock whether an interval has passed. On a terminal the loop wakes every
// second; without one (a service, standard input from a pipe or /dev/null) no
// key can be read, so it sleeps until the next check is due.
//
// A stop request (ProcessSignals) ends the loop after the check or the sleep
// it cut short: a line left open is ended with "Stopped", and the exit is a
// clean one. New settings from a reload replace the updater, so they apply
// from the next check, which runs at once.

#include <cstdint>
#include <functional>

#include "platform/Clock.h"

class Console;
class Settings;
struct CheckReport;

class MainLoop {
 public:
  struct Hooks {
    // After every check that ran to its end (a stopped one is not told):
    // its report and the milliseconds to the next check, -1 for none.
    std::function<void(const CheckReport& report, int64_t millisecondsToNext)> checked;
    // Asked after every sleep: settings to use from now on, or null to keep
    // those in force. They must outlive the loop.
    std::function<const Settings*()> reload;
  };

  // Runs the loop, printing to `console`, and returns the exit code: 0, or
  // ExitStatus::Failure when the single check of frequency 0 failed and
  // settings.strictExit asks to hear of it; 0 after a stop. With a nonzero
  // frequency it returns only when `keepPolling` (asked after every sleep)
  // says false or a stop is asked; the program passes no `keepPolling`. The
  // updaters it makes print to `console`; it decides, by the console's key
  // input, whether to wake every second. The loop and its updaters sleep and
  // read time by `clock` (not owned), the system's in the program.
  static int run(Console& console, const Settings& settings,
                 const std::function<bool()>& keepPolling = nullptr, const Hooks& hooks = Hooks(),
                 Clock* clock = Clock::getSystemClock());
};
