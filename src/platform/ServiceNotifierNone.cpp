#include "platform/ServiceNotifier.h"

// A build without libsystemd, and Windows: no service manager is told.

bool ServiceNotifier::notify(const std::string& /*state*/) { return false; }

bool ServiceNotifier::isAvailable() { return false; }
