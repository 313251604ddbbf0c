#pragma once

// Turns a host name into an IPv4 address within a time limit.
//
// The system's own lookup can wait for minutes on a name server that does not
// answer, and it cannot be interrupted where it runs. So it runs where it can
// be ended: on POSIX in a child process of its own, killed and reaped at the
// limit; on Windows as an asynchronous lookup of the system, cancelled at the
// limit. Either way nothing (no process, thread or socket of ours) is left
// once resolveIpv4 returns. A dotted IPv4 address is read without a lookup.
// Should no child process be had on POSIX (a strict memory limit), the lookup
// runs in place, bounded by the system's own resolver limits only.

#include <cstdint>

class HostResolver {
 public:
  enum class Result { Found, NotFound, TimedOut };

  // A lookup: the first IPv4 address of `host` (network byte order) into
  // *address, or false when there is none. It may block for ever.
  using Lookup = bool (*)(const char* host, uint32_t* address);

  // Resolves `host` into *address (network byte order), waiting at most
  // `timeoutMilliseconds` (negative: for ever). *address is changed only on
  // Found.
  static Result resolveIpv4(const char* host, uint32_t* address, int timeoutMilliseconds);

  // Runs `lookup` in place of the system's from now on, where the system's
  // would run (so a lookup that blocks is bounded the same way); null puts
  // the system's back. For tests, which must not depend on a name server.
  static void setLookup(Lookup lookup);
};
