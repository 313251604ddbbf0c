#pragma once

// The validators of the cached feed, so that a check asks the host for the
// feed only if it changed.
//
// They belong to the bytes of the cached feed file: they are remembered with
// the request that fetched the file and the file's identity after the fetch,
// and offered again only while that file is unchanged. For the same request
// both are sent (If-Modified-Since and If-None-Match). For another request
// (the time sent changed, or a full check) only a strong ETag is: a server's
// 304 to it says the document it would send has those very bytes, which a
// date cannot say of another address. Kept in memory only: after a restart
// the first check fetches the whole feed, as it always has.

#include <string>

#include "http/CacheValidators.h"
#include "platform/FileSystem.h"

class FeedValidators {
 public:
  // After a feed was fetched into `cachedFile` for `requestUrl` and read.
  void remember(const std::string& requestUrl, const char* cachedFile,
                const CacheValidators& validators);

  // After any failure to fetch or read the feed.
  void forget();

  // What to send with `requestUrl` while `cachedFile` is the file remembered;
  // empty when nothing may be sent (the whole feed is then fetched).
  CacheValidators getConditionsFor(const std::string& requestUrl, const char* cachedFile) const;

 private:
  bool known_ = false;
  std::string requestUrl_;
  FileIdentity identity_;
  CacheValidators validators_;
};
