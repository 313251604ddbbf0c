/*
 * Checks Sha256 against known digests, and the order its calls must keep: update any number of
 * times, finish once, then reset before the object is used again. One object serves the whole
 * table, so a reset that left old state behind would spoil the digests after it.
 */
#include "platform/Sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Reads exactly DigestSize bytes and writes the high half of each first, so 0x0a becomes "0a".
std::string hexOf(const unsigned char* digest) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < Sha256::DigestSize; ++i) {
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 0x0F];
  }
  return hex;
}

// The digest of `text` fed in pieces of `piece` bytes (0: all at once).
std::string digestOf(Sha256* hash, const std::string& text, size_t piece) {
  EXPECT_TRUE(hash->reset());
  // One more than the length makes a single update of the whole text, and keeps the step above
  // zero for an empty text, where the loop makes no update at all.
  if (piece == 0) piece = text.size() + 1;
  for (size_t at = 0; at < text.size(); at += piece) {
    EXPECT_TRUE(hash->update(text.data() + at, std::min(piece, text.size() - at)));
  }
  unsigned char digest[Sha256::DigestSize];
  EXPECT_TRUE(hash->finish(digest));
  return hexOf(digest);
}

// FIPS 180-2's examples, fed whole and across every kind of block boundary.
TEST(Sha256Test, GivesTheStandardDigestsWhateverThePieces) {
  struct Case {
    std::string text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  Sha256 hash;
  for (const Case& testCase : cases) {
    // Sizes just below, at and above the 64-byte block, so that pieces end inside blocks as well
    // as on their edges.
    for (size_t piece : {0, 1, 63, 64, 65, 4096}) {
      // Single bytes would mean a million updates for the longest text.
      if (piece == 1 && testCase.text.size() > 1000) continue;
      EXPECT_EQ(digestOf(&hash, testCase.text, piece), testCase.digest)
          << testCase.text.substr(0, 10) << " in pieces of " << piece;
    }
  }
}

TEST(Sha256Test, AFinishedDigestTakesNoMoreBytesUntilReset) {
  Sha256 hash;
  unsigned char digest[Sha256::DigestSize];
  // A new object takes bytes without a reset.
  ASSERT_TRUE(hash.update("abc", 3));
  ASSERT_TRUE(hash.finish(digest));
  EXPECT_FALSE(hash.update("abc", 3));
  EXPECT_FALSE(hash.finish(digest));
  ASSERT_TRUE(hash.reset());
  ASSERT_TRUE(hash.update("abc", 3));
  ASSERT_TRUE(hash.finish(digest));
  EXPECT_EQ(hexOf(digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
