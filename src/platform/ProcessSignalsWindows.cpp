#include "platform/ProcessSignals.h"

#include <windows.h>

#include <atomic>

// Implementation notes. The console's control handler runs on a thread of its
// own that the system starts. It sets the flag and an event that the sleep
// waits on; socket waits look at the flag between short slices. For a closed
// window, a log-off or a shut-down the system ends the process as soon as the
// handler returns, so the handler waits there (within the few seconds the
// system allows) until the main thread has finished stopping.

namespace {

std::atomic<bool> g_stop{false};
std::atomic<bool> g_reload{false};
HANDLE g_wakeEvent = nullptr;
HANDLE g_stoppedEvent = nullptr;
// The system gives a closing console 5 s before it ends the process.
constexpr DWORD CloseWaitMilliseconds = 4500;

BOOL WINAPI handleControl(DWORD event) {
  ProcessSignals::requestStop();
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    if (g_stoppedEvent != nullptr) WaitForSingleObject(g_stoppedEvent, CloseWaitMilliseconds);
  }
  return TRUE;
}

}  // namespace

bool ProcessSignals::install(bool /*hangUpStops*/) {
  if (g_wakeEvent == nullptr) g_wakeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_stoppedEvent == nullptr) g_stoppedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_wakeEvent == nullptr || g_stoppedEvent == nullptr) return false;
  return SetConsoleCtrlHandler(handleControl, TRUE) != 0;
}

bool ProcessSignals::isStopRequested() { return g_stop.load(); }

bool ProcessSignals::takeReloadRequest() {
  if (!g_reload.exchange(false)) return false;
  if (!g_stop.load() && g_wakeEvent != nullptr) ResetEvent(g_wakeEvent);
  return true;
}

bool ProcessSignals::isReloadRequested() { return g_reload.load(); }

void ProcessSignals::requestStop() {
  g_stop.store(true);
  if (g_wakeEvent != nullptr) SetEvent(g_wakeEvent);
}

void ProcessSignals::requestReload() {
  g_reload.store(true);
  if (g_wakeEvent != nullptr) SetEvent(g_wakeEvent);
}

void ProcessSignals::clear() {
  g_stop.store(false);
  g_reload.store(false);
  if (g_wakeEvent != nullptr) ResetEvent(g_wakeEvent);
  if (g_stoppedEvent != nullptr) ResetEvent(g_stoppedEvent);
}

void ProcessSignals::waitForRequest(unsigned milliseconds) {
  if (g_stop.load() || g_reload.load()) return;
  if (g_wakeEvent == nullptr) {
    Sleep(milliseconds);
    return;
  }
  WaitForSingleObject(g_wakeEvent, milliseconds);
}

int ProcessSignals::getStopDescriptor() { return -1; }

void ProcessSignals::notifyStopped() {
  if (g_stoppedEvent != nullptr) SetEvent(g_stoppedEvent);
}
