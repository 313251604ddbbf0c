#include "platform/ProcessSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

// Implementation notes. The self-pipe trick: a handler may only write to a
// descriptor, so each request writes one byte to its own pipe, and waits poll
// the pipes' read ends. A stop's byte is never read, so every later wait sees
// it; a reload's is read by takeReloadRequest.

namespace {

volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_reload = 0;
bool g_hangUpStops = true;
int g_stopPipe[2] = {-1, -1};
int g_reloadPipe[2] = {-1, -1};

void wake(int descriptor) {
  if (descriptor < 0) return;
  const char byte = 1;
  // A full pipe already wakes every waiter.
  while (write(descriptor, &byte, 1) < 0 && errno == EINTR) {
  }
}

void handle(int number) {
  const int savedErrno = errno;
  if (number == SIGHUP && !g_hangUpStops) {
    g_reload = 1;
    wake(g_reloadPipe[1]);
  } else {
    g_stop = 1;
    wake(g_stopPipe[1]);
  }
  errno = savedErrno;
}

bool makePipe(int ends[2]) {
  if (ends[0] >= 0) return true;
  if (pipe(ends) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    fcntl(ends[i], F_SETFD, FD_CLOEXEC);
    fcntl(ends[i], F_SETFL, fcntl(ends[i], F_GETFL) | O_NONBLOCK);
  }
  return true;
}

void drain(int descriptor) {
  char bytes[64];
  while (descriptor >= 0 && read(descriptor, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

bool ProcessSignals::install(bool hangUpStops) {
  if (!makePipe(g_stopPipe) || !makePipe(g_reloadPipe)) return false;
  g_hangUpStops = hangUpStops;
  struct sigaction action {};
  action.sa_handler = handle;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking call returns EINTR, and its caller looks at
  // the flags.
  action.sa_flags = 0;
  bool ok = true;
  for (int number : {SIGTERM, SIGINT, SIGHUP}) ok = sigaction(number, &action, nullptr) == 0 && ok;
  return ok;
}

bool ProcessSignals::isStopRequested() { return g_stop != 0; }

bool ProcessSignals::takeReloadRequest() {
  if (g_reload == 0) return false;
  g_reload = 0;
  drain(g_reloadPipe[0]);
  return true;
}

bool ProcessSignals::isReloadRequested() { return g_reload != 0; }

void ProcessSignals::requestStop() { handle(SIGTERM); }

void ProcessSignals::requestReload() {
  g_reload = 1;
  wake(g_reloadPipe[1]);
}

void ProcessSignals::clear() {
  g_stop = 0;
  g_reload = 0;
  drain(g_stopPipe[0]);
  drain(g_reloadPipe[0]);
}

void ProcessSignals::waitForRequest(unsigned milliseconds) {
  if (g_stop != 0 || g_reload != 0) return;
  pollfd entries[2] = {{g_stopPipe[0], POLLIN, 0}, {g_reloadPipe[0], POLLIN, 0}};
  // Without pipes (nothing installed) poll ignores the negative descriptors
  // and only sleeps. A signal that is not ours (EINTR) ends the wait early;
  // the caller's clock tells it how long it really slept.
  poll(entries, 2, milliseconds > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(milliseconds));
}

int ProcessSignals::getStopDescriptor() { return g_stopPipe[0]; }

void ProcessSignals::notifyStopped() {}
