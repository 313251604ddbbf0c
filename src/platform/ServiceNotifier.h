#pragma once

// Tells a service manager how the service is doing: systemd's sd_notify
// ("READY=1", "STATUS=…", "RELOADING=1", "STOPPING=1") for a Type=notify unit.
// Built with libsystemd where the build found it; elsewhere (a build without
// it, Windows) it tells nobody. Outside a notify unit (no NOTIFY_SOCKET)
// nothing is sent either.

#include <string>

class ServiceNotifier {
 public:
  // Sends `state`, one or more "NAME=value" lines. False when nothing was
  // sent (no service manager listens, or the build has no way to tell one).
  static bool notify(const std::string& state);

  // True when this build can notify at all.
  static bool isAvailable();
};
