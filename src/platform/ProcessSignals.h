#pragma once

// Requests to stop or to re-read the settings that come from outside the
// process: SIGTERM and SIGINT (Ctrl+C), SIGHUP; on Windows the console's
// control events (Ctrl+C, Ctrl+Break, the window closed, log-off, shut-down).
//
// The handlers only set a flag and wake whoever waits: the system sleep
// (Clock's) returns early on either request, and every socket wait returns as
// failed once a stop is asked, so that a download in progress ends at once and
// takes its usual failure path (its temporary file removed). Nothing else is
// done in a handler; the program acts on the flags in its own time. Before
// install() no signal is handled and nothing is ever requested, unless a test
// asks itself.

#include <cstdint>

class ProcessSignals {
 public:
  // Installs the handlers. SIGHUP asks to stop when `hangUpStops` (a terminal
  // that hangs up goes with its programs), otherwise to reload (a service's
  // `systemctl reload`). Windows has no SIGHUP. False when the handlers could
  // not be installed; the signals then keep their default action.
  static bool install(bool hangUpStops);

  // True once a stop was asked; it stays asked.
  static bool isStopRequested();

  // True when a reload was asked since the last call, which takes it.
  static bool takeReloadRequest();
  // The same without taking it.
  static bool isReloadRequested();

  // What the handlers do, callable from a test.
  static void requestStop();
  static void requestReload();

  // Forgets every request, for the next test.
  static void clear();

  // Blocks for about `milliseconds` or until a stop or reload is asked.
  static void waitForRequest(unsigned milliseconds);

  // Readable once a stop is asked: a pipe's read end on POSIX, for a poll()
  // beside a socket; -1 before install() and on Windows.
  static int getStopDescriptor();

  // Tells a Windows close, log-off or shut-down handler, which must keep the
  // process alive until it returns, that the program has finished stopping.
  static void notifyStopped();
};
