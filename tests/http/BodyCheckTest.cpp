#include "http/BodyCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// SHA-256 of "abc".
const char AbcHex[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

void expect(BodyCheck* check, const char* sha256Hex, long long size) {
  if (sha256Hex != nullptr) {
    unsigned char digest[BodyCheck::DigestSize];
    EXPECT_TRUE(BodyCheck::parseSha256(sha256Hex, digest)) << sha256Hex;
    check->expectSha256(digest);
  }
  if (size >= 0) check->expectSize(static_cast<uint64_t>(size));
}

// A body fed in pieces, then finished: empty when it passes, else the error.
std::string verdict(const char* sha256Hex, long long size, const std::string& body, size_t piece) {
  BodyCheck check;
  expect(&check, sha256Hex, size);
  for (size_t at = 0; at < body.size(); at += piece) {
    if (!check.add(body.data() + at, std::min(piece, body.size() - at))) {
      return std::string("add: ") + check.getErrorText();
    }
  }
  return check.finish() ? "" : check.getErrorText();
}

TEST(BodyCheckTest, PassesOnlyTheBodyItExpects) {
  struct Case {
    const char* name;
    const char* sha256;  // null: none expected
    long long size;      // -1: none expected
    std::string body;
    std::string expected;
  };
  const Case cases[] = {
      {"nothing expected", nullptr, -1, "anything", ""},
      {"both match", AbcHex, 3, "abc", ""},
      {"digest matches", AbcHex, -1, "abc", ""},
      {"size matches", nullptr, 3, "xyz", ""},
      {"empty body of size 0", nullptr, 0, "", ""},
      {"digest differs", AbcHex, 3, "abd",
       "SHA-256 mismatch: expected ba7816bf8f01..., received a52d159f262b..."},
      {"shorter", AbcHex, 4, "abc", "Size mismatch: expected 4 bytes, received 3"},
      {"longer", AbcHex, 2, "abc", "add: Size mismatch: expected 2 bytes, received more"},
      {"empty body", nullptr, 10, "", "Size mismatch: expected 10 bytes, received 0"},
  };
  for (const Case& testCase : cases) {
    for (size_t piece : {1, 2, 100}) {
      EXPECT_EQ(verdict(testCase.sha256, testCase.size, testCase.body, piece), testCase.expected)
          << testCase.name << " in pieces of " << piece;
    }
  }
}

TEST(BodyCheckTest, AnAnnouncedLengthAboveTheSizeFailsAtOnce) {
  BodyCheck check;
  expect(&check, nullptr, 100);
  EXPECT_TRUE(check.acceptsAnnouncedLength(100));
  EXPECT_TRUE(check.acceptsAnnouncedLength(99));
  EXPECT_FALSE(check.acceptsAnnouncedLength(101));
  EXPECT_STREQ(check.getErrorText(), "Size mismatch: expected 100 bytes, announced 101");
  BodyCheck digestOnly;
  expect(&digestOnly, AbcHex, -1);
  EXPECT_TRUE(digestOnly.acceptsAnnouncedLength(1u << 30));
  EXPECT_EQ(digestOnly.limitReceive(65536), 65536);
}

// A receive asks for at most one byte past the size: a longer body is told
// without being read.
TEST(BodyCheckTest, ReceivesStopOneBytePastTheSize) {
  BodyCheck check;
  expect(&check, nullptr, 10);
  EXPECT_EQ(check.limitReceive(65536), 11);
  EXPECT_EQ(check.limitReceive(5), 5);
  ASSERT_TRUE(check.add("0123456789", 10));
  EXPECT_EQ(check.limitReceive(65536), 1);
}

TEST(BodyCheckTest, ReadsOnlyWellFormedFeedTexts) {
  uint64_t size = 77;
  EXPECT_TRUE(BodyCheck::parseSize(" 0012\n", &size));
  EXPECT_EQ(size, 12u);
  for (const char* text : {"", " ", "-1", "+1", "1e3", "0x10", "12 13", "18446744073709551616"}) {
    size = 77;
    EXPECT_FALSE(BodyCheck::parseSize(text, &size)) << text;
    EXPECT_EQ(size, 77u) << text;
  }
  unsigned char digest[BodyCheck::DigestSize] = {};
  EXPECT_TRUE(BodyCheck::parseSha256(
      "\tBA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD ", digest));
  EXPECT_EQ(BodyCheck::toHex(digest), AbcHex);
  const std::string hex = AbcHex;
  for (const std::string& text :
       {hex.substr(1), hex + "0", hex.substr(1) + "x", hex.substr(0, 32) + " " + hex.substr(32)}) {
    unsigned char untouched[BodyCheck::DigestSize] = {};
    EXPECT_FALSE(BodyCheck::parseSha256(text.c_str(), untouched)) << text;
    EXPECT_EQ(BodyCheck::toHex(untouched), std::string(64, '0')) << text;
  }
}

}  // namespace
