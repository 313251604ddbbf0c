#include "http/ChunkedDecoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Outcome {
  std::string body;
  std::string error;  // empty: none
  bool complete = false;
};

// Decodes `framed` in pieces of `piece` bytes, as receives would hand it over.
Outcome decodeInPieces(const std::string& framed, size_t piece) {
  ChunkedDecoder decoder;
  Outcome outcome;
  for (size_t offset = 0; offset < framed.size(); offset += piece) {
    std::string part = framed.substr(offset, piece);
    size_t count = decoder.decode(&part[0], part.size());
    outcome.body.append(part, 0, count);
  }
  if (decoder.getError() != nullptr) outcome.error = decoder.getError();
  outcome.complete = decoder.isComplete();
  return outcome;
}

struct DecodeCase {
  std::string name;
  std::string framed;
  std::string body;   // what comes out, whole or up to the fault
  std::string error;  // empty: none
  bool complete;
};

TEST(ChunkedDecoderTest, DecodesWholeAndInEveryPieceSize) {
  const std::string bad = "Malformed chunked answer: ";
  const DecodeCase cases[] = {
      {"one chunk", "5\r\nhello\r\n0\r\n\r\n", "hello", "", true},
      {"two chunks", "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", "abcde", "", true},
      {"hex in both cases", "a\r\n0123456789\r\nB\r\nabcdefghijk\r\n0\r\n\r\n",
       "0123456789abcdefghijk", "", true},
      {"leading zeros", "0003\r\nabc\r\n000\r\n\r\n", "abc", "", true},
      {"extensions", "3;a=b;c\r\nabc\r\n2 ; q=\"x\"\r\nde\r\n0;last\r\n\r\n", "abcde", "", true},
      {"trailers", "1\r\nx\r\n0\r\nX-Sum: 1\r\nY: 2\r\n\r\n", "x", "", true},
      {"CR LF inside the data", "4\r\n\r\n\r\n\r\n0\r\n\r\n", "\r\n\r\n", "", true},
      {"empty body", "0\r\n\r\n", "", "", true},
      {"bytes after the end are not read", "1\r\nx\r\n0\r\n\r\nGARBAGE", "x", "", true},
      {"cut inside a size", "1", "", "", false},
      {"cut inside the data", "5\r\nhel", "hel", "", false},
      {"cut before the last chunk", "5\r\nhello\r\n", "hello", "", false},
      {"cut inside the trailer", "5\r\nhello\r\n0\r\nX: 1\r\n", "hello", "", false},
      {"no size", "\r\nabc", "", bad + "bad chunk size", false},
      {"a size that is no number", "zz\r\n", "", bad + "bad chunk size", false},
      {"a 0x prefix", "0x5\r\nhello\r\n", "", bad + "bad chunk size", false},
      {"a blank before the size", " 5\r\nhello\r\n", "", bad + "bad chunk size", false},
      {"a size ended by a bare LF", "5\nhello\r\n", "", bad + "line not ended by CR LF", false},
      {"a CR without LF", "5\rhello", "", bad + "line not ended by CR LF", false},
      {"an extension ended by a bare LF", "5;x\nhello", "", bad + "line not ended by CR LF", false},
      {"data longer than its size", "2\r\nabc\r\n0\r\n\r\n", "ab",
       bad + "chunk data not followed by CR LF", false},
      {"data ended by a bare LF", "2\r\nab\n0\r\n\r\n", "ab",
       bad + "chunk data not followed by CR LF", false},
      {"a size above 1 TiB", "10000000001\r\n", "", bad + "chunk size too large", false},
      {"a size that would overflow", "FFFFFFFFFFFFFFFFFFFF\r\n", "", bad + "chunk size too large",
       false},
      {"exactly 1 TiB is allowed", "10000000000\r\nab", "ab", "", false},
      {"a size line of 4096 bytes", "1;" + std::string(4094, 'e') + "\r\nx\r\n0\r\n\r\n", "x", "",
       true},
      {"a size line of 4097 bytes", "1;" + std::string(4095, 'e') + "\r\nx\r\n0\r\n\r\n", "",
       bad + "chunk size line too long", false},
      {"4097 zeros", std::string(4097, '0') + "\r\n\r\n", "", bad + "chunk size line too long",
       false},
      {"a trailer line of 4096 bytes", "0\r\n" + std::string(4096, 't') + "\r\n\r\n", "", "", true},
      {"a trailer line of 4097 bytes", "0\r\n" + std::string(4097, 't') + "\r\n\r\n", "",
       bad + "trailer too long", false},
      {"trailer lines of 16384 bytes together",
       "0\r\n" + std::string(4096, 'a') + "\r\n" + std::string(4096, 'b') + "\r\n" +
           std::string(4096, 'c') + "\r\n" + std::string(4096, 'd') + "\r\n\r\n",
       "", "", true},
      {"trailer lines of 16385 bytes together",
       "0\r\n" + std::string(4096, 'a') + "\r\n" + std::string(4096, 'b') + "\r\n" +
           std::string(4096, 'c') + "\r\n" + std::string(4096, 'd') + "\r\ne\r\n\r\n",
       "", bad + "trailer too long", false},
      {"a trailer line ended by a bare LF", "0\r\nX: 1\n\r\n", "", bad + "line not ended by CR LF",
       false},
      {"the last line ended by a bare LF", "0\r\n\n", "", bad + "line not ended by CR LF", false},
  };
  for (const DecodeCase& testCase : cases) {
    for (size_t piece : {testCase.framed.size() + 1, size_t{1}, size_t{2}, size_t{3}, size_t{7}}) {
      const Outcome outcome = decodeInPieces(testCase.framed, piece);
      EXPECT_EQ(outcome.body, testCase.body) << testCase.name << ", pieces of " << piece;
      EXPECT_EQ(outcome.error, testCase.error) << testCase.name << ", pieces of " << piece;
      EXPECT_EQ(outcome.complete, testCase.complete) << testCase.name << ", pieces of " << piece;
    }
  }
}

TEST(ChunkedDecoderTest, NothingIsDecodedAfterAFault) {
  ChunkedDecoder decoder;
  std::string first = "2\r\nabX";
  EXPECT_EQ(decoder.decode(&first[0], first.size()), 2u);
  ASSERT_NE(decoder.getError(), nullptr);
  std::string more = "\r\n3\r\nabc\r\n0\r\n\r\n";
  EXPECT_EQ(decoder.decode(&more[0], more.size()), 0u);
  EXPECT_FALSE(decoder.isComplete());
}

}  // namespace
