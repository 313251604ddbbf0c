#pragma once

// Turns a host name into its IPv4 and IPv6 addresses within a time limit.
//
// The system's own lookup can wait for minutes on a name server that does not
// answer, and it cannot be interrupted where it runs. So it runs where it can
// be ended: on POSIX in a child process of its own, killed and reaped at the
// limit; on Windows as an asynchronous lookup of the system, cancelled at the
// limit. Either way nothing (no process, thread or socket of ours) is left
// once resolve returns. A numeric IPv4 or IPv6 address (without brackets) is
// read without a lookup. Should no child process be had on POSIX (a strict
// memory limit), the lookup runs in place, bounded by the system's own
// resolver limits only.
//
// A resolver is a small value: the program uses the system's lookup; a test
// hands in a resolver with a lookup of its own, so it depends on no name
// server.

#include <cstddef>
#include <vector>

#include "platform/IpAddress.h"

class HostResolver {
 public:
  enum class Result { Found, NotFound, TimedOut };

  // Most addresses kept of one name, in the resolver's order.
  static constexpr size_t MaxAddresses = 16;

  // A lookup: the addresses of `host`, both families, in the order the
  // system's resolver gives them, appended to *addresses; false when there is
  // none. It may block for ever.
  using Lookup = bool (*)(const char* host, std::vector<IpAddress>* addresses);

  // The system's lookup.
  HostResolver() = default;
  // Runs `lookup` in place of the system's (null: the system's), where the
  // system's would run, so a lookup that blocks is bounded the same way.
  explicit HostResolver(Lookup lookup) : lookup_(lookup) {}

  // Resolves `host` into *addresses (at most MaxAddresses, in the resolver's
  // order), waiting at most `timeoutMilliseconds` (negative: for ever).
  // *addresses is changed only on Found, and then holds at least one.
  Result resolve(const char* host, std::vector<IpAddress>* addresses,
                 int timeoutMilliseconds) const;

  // Reads a numeric IPv4 or IPv6 address (without brackets) into *address;
  // false, with *address unchanged, for anything else. Never looks up a name.
  static bool readNumeric(const char* host, IpAddress* address);

 private:
  Lookup lookup_ = nullptr;
};
