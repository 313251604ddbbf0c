#pragma once

// How long a download may wait and how slow it may be: the limits that keep
// a stalled name server or server from holding the program for ever. The
// defaults are the program's; a test hands shorter ones to the socket
// factory (or the fetcher, which passes them on), never to the process.
// Negative milliseconds wait for ever.

#include <cstdint>

struct TransferLimits {
  // All addresses of one connect together get this many connect limits.
  static constexpr int MaxConnectLimitsPerAttempt = 2;

  // The name lookup of one connect.
  int resolveMilliseconds = 30000;
  // Connecting to one address.
  int connectMilliseconds = 30000;
  // Each send and each receive without progress.
  int transferMilliseconds = 60000;
  // A transfer is too slow when fewer than progressMinimumBytes arrived in
  // the last progressWindowMilliseconds (see TransferProgress): by default
  // less than 1 KiB/s over the last minute.
  int64_t progressWindowMilliseconds = 60000;
  uint64_t progressMinimumBytes = 60 * 1024;
  // The largest body a content coding may decode to (see ContentDecoder): far
  // above any map or feed, so that only a "bomb" meets it.
  uint64_t maxDecodedBytes = uint64_t{1} << 30;
};
