#include <systemd/sd-daemon.h>

#include "platform/ServiceNotifier.h"

bool ServiceNotifier::notify(const std::string& state) {
  // 0: NOTIFY_SOCKET stays set, for a later notification of the same process.
  return sd_notify(0, state.c_str()) > 0;
}

bool ServiceNotifier::isAvailable() { return true; }
