#include <gtest/gtest.h>

#include <string>

#include "http/HttpFetcher.h"
#include "support/servers/FakeByteStream.h"

namespace {

struct HeaderCase {
  std::string input;
  unsigned expected;  // header length, 0 when not accepted
};

std::string printable(const std::string& text) {
  std::string result;
  for (char c : text) {
    if (c == '\r') {
      result += "<CR>";
    } else if (c == '\n') {
      result += "<LF>";
    } else {
      result += c;
    }
  }
  return result.size() > 80 ? result.substr(0, 80) + "..." : result;
}

// A header of exactly `length` bytes ending in CR LF CR LF.
std::string headerOfLength(size_t length) {
  std::string start = "HTTP/1.0 200 OK\r\nX: ";
  return start + std::string(length - start.size() - 4, 'x') + "\r\n\r\n";
}

TEST(ReadResponseHeaderTest, EndsAtTheSecondCrLfPair) {
  const std::string status = "HTTP/1.0 200 OK";
  const HeaderCase cases[] = {
      {status + "\r\n\r\nBODY", static_cast<unsigned>(status.size() + 4)},
      {status + "\r\n\n\r\nBODY", static_cast<unsigned>(status.size() + 5)},
      {status + "\r\n\r\r\nBODY", static_cast<unsigned>(status.size() + 5)},
      {status + "\r\nA: b\r\n\r\nBODY", static_cast<unsigned>(status.size() + 10)},
      {"\r\n\r\n", 4},
      {status + "\n\nBODY", 0},
      {status + "\n\n\n\n", 0},
      {status + "\r\nA\r\nB\r\n", 0},
      {status + "\r\n\r", 0},
      {"", 0},
      {headerOfLength(2048), 2048},
      {headerOfLength(2049), 0},
  };
  for (const HeaderCase& testCase : cases) {
    FakeByteStream stream(testCase.input);
    char buffer[2048];
    unsigned length = HttpFetcher::readResponseHeader(&stream, buffer, sizeof buffer);
    EXPECT_EQ(length, testCase.expected) << printable(testCase.input);
    if (length > 0) {
      EXPECT_EQ(std::string(buffer, length), testCase.input.substr(0, length))
          << printable(testCase.input);
      // One byte per receive: nothing after the header left the stream.
      EXPECT_EQ(stream.consumed(), length) << printable(testCase.input);
      EXPECT_EQ(stream.receiveCalls(), static_cast<int>(length)) << printable(testCase.input);
    }
  }
}

TEST(ReadResponseHeaderTest, AStreamEndingInTheMiddleGivesZero) {
  const std::string header = "HTTP/1.0 200 OK\r\nA: b\r\n\r\n";
  for (size_t errorAfter : {size_t{0}, size_t{1}, size_t{15}, header.size() - 1}) {
    FakeByteStream stream(header + "BODY");
    stream.setErrorAfter(errorAfter);
    char buffer[2048];
    EXPECT_EQ(HttpFetcher::readResponseHeader(&stream, buffer, sizeof buffer), 0u) << errorAfter;
  }
  FakeByteStream whole(header);
  whole.setErrorAfter(header.size());
  char buffer[2048];
  EXPECT_EQ(HttpFetcher::readResponseHeader(&whole, buffer, sizeof buffer), header.size());
}

TEST(ReadResponseHeaderTest, NeverWritesPastTheBuffer) {
  FakeByteStream stream(std::string(100, 'x') + "\r\n\r\n");
  char buffer[11];
  buffer[10] = '#';
  EXPECT_EQ(HttpFetcher::readResponseHeader(&stream, buffer, 10), 0u);
  EXPECT_EQ(buffer[10], '#');
  EXPECT_EQ(stream.consumed(), 10u);
}

}  // namespace
