/*
 * Hashes the bytes in one go; a failing hash step fails the running test without stopping it.
 */
#include "support/content/Sha256Hex.h"

#include <gtest/gtest.h>

#include "http/BodyCheck.h"
#include "platform/Sha256.h"

std::string sha256Hex(const std::string& bytes) {
  Sha256 hash;
  unsigned char digest[Sha256::DigestSize];
  EXPECT_TRUE(hash.update(bytes.data(), bytes.size()));
  EXPECT_TRUE(hash.finish(digest));
  return BodyCheck::toHex(digest);
}
