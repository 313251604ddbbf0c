/*
 * Offers the last answer's validators as request conditions only while the cached file keeps the
 * identity recorded with them.
 */
#include "updater/FeedValidators.h"

void FeedValidators::remember(const std::string& requestUrl, const char* cachedFile,
                              const CacheValidators& validators) {
  forget();
  // Either early return leaves known_ false, so whatever identity_ then holds is not compared.
  if (validators.isEmpty() || !FileSystem::getFileIdentity(cachedFile, &identity_)) return;
  known_ = true;
  requestUrl_ = requestUrl;
  validators_ = validators;
}

void FeedValidators::forget() {
  known_ = false;
  requestUrl_.clear();
  validators_ = CacheValidators();
}

CacheValidators FeedValidators::getConditionsFor(const std::string& requestUrl,
                                                 const char* cachedFile) const {
  FileIdentity now;
  if (!known_ || !FileSystem::getFileIdentity(cachedFile, &now) || now != identity_) {
    return CacheValidators();
  }
  if (requestUrl == requestUrl_) return validators_;
  CacheValidators conditions;
  // Under another URL only a strong entity tag carries over; a weak one leaves the conditions
  // empty.
  if (validators_.hasStrongEntityTag()) conditions.entityTag = validators_.entityTag;
  return conditions;
}
