#pragma once

// Told how far the body of a download has come, for a progress display.
//
// HttpFetcher calls beginBody once the body of a 200 answer starts, then
// reportBody after every piece that reached the file, then endBody when the
// body has ended, whether it is complete or not. Nothing is called for an
// answer that fails before its body. The calls come from inside download()
// and must not print a line end: the caller's line is still open.

#include <cstdint>

class DownloadObserver {
 public:
  virtual ~DownloadObserver() = default;

  // `lengthKnown`: the answer declared `length` bytes of body.
  virtual void beginBody(bool lengthKnown, uint64_t length) = 0;

  // `received` bytes of the body have arrived so far.
  virtual void reportBody(uint64_t received) = 0;

  virtual void endBody() = 0;
};
