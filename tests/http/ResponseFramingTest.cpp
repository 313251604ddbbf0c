#include "http/ResponseFraming.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kind = ResponseFraming::Kind;

TEST(ResponseFramingTest, ReadsHowTheBodyEnds) {
  struct FramingCase {
    std::string fields;  // header lines after the status line
    Kind kind;
    uint64_t length;
    std::string unsupported;
  };
  const FramingCase cases[] = {
      {"", Kind::UntilClose, 0, ""},
      {"Content-Length: 42\r\n", Kind::ContentLength, 42, ""},
      {"content-length:0\r\n", Kind::ContentLength, 0, ""},
      {"Content-Length: \t7 \r\n", Kind::ContentLength, 7, ""},
      {"Content-Length: 18446744073709551615\r\n", Kind::ContentLength, 18446744073709551615u, ""},
      {"Content-Length: 18446744073709551616\r\n", Kind::MalformedLength, 0, ""},
      {"Content-Length: 99999999999999999999999\r\n", Kind::MalformedLength, 0, ""},
      {"Content-Length: 12 34\r\n", Kind::MalformedLength, 0, ""},
      {"Content-Length: -1\r\n", Kind::MalformedLength, 0, ""},
      {"Content-Length: +5\r\n", Kind::MalformedLength, 0, ""},
      {"Content-Length: 0x10\r\n", Kind::MalformedLength, 0, ""},
      {"Content-Length: 1e3\r\n", Kind::MalformedLength, 0, ""},
      {"Content-Length:\r\n", Kind::MalformedLength, 0, ""},
      {"Content-Length: 5,\r\n", Kind::MalformedLength, 0, ""},
      {"Content-Length: 5, 6\r\n", Kind::MalformedLength, 0, ""},
      {"Content-Length: x\r\nContent-Length: 9\r\n", Kind::MalformedLength, 0, ""},
      {"Content-Length: 5\r\nContent-Length: 9\r\n", Kind::MalformedLength, 0, ""},
      {"Content-Length: 9\r\nContent-Length: 9\r\n", Kind::ContentLength, 9, ""},
      {"Content-Length: 9, 9\r\n", Kind::ContentLength, 9, ""},
      {"Content-Length: 007\r\n", Kind::ContentLength, 7, ""},
      {"Content-Length: -1\r\nTransfer-Encoding: chunked\r\n", Kind::Chunked, 0, ""},
      {"X-Content-Length: 5\r\n", Kind::UntilClose, 0, ""},
      {"Transfer-Encoding: chunked\r\n", Kind::Chunked, 0, ""},
      {"TRANSFER-ENCODING:Chunked\r\n", Kind::Chunked, 0, ""},
      {"Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", Kind::Chunked, 0, ""},
      {"Transfer-Encoding: , chunked ,\r\n", Kind::Chunked, 0, ""},
      {"Transfer-Encoding: \r\nContent-Length: 5\r\n", Kind::ContentLength, 5, ""},
      {"Transfer-Encoding: gzip\r\n", Kind::Unsupported, 0, "gzip"},
      {"Transfer-Encoding: gzip, chunked\r\n", Kind::Unsupported, 0, "gzip"},
      {"Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", Kind::Unsupported, 0, "gzip"},
      {"Transfer-Encoding: chunked, gzip\r\n", Kind::Unsupported, 0, "chunked"},
      {"Transfer-Encoding: chunked, chunked\r\n", Kind::Unsupported, 0, "chunked"},
      {"Transfer-Encoding: identity\r\n", Kind::Unsupported, 0, "identity"},
      {"Transfer-Encoding: chunked;q=1\r\n", Kind::Unsupported, 0, "chunked;q=1"},
  };
  for (const FramingCase& testCase : cases) {
    const std::string header = "HTTP/1.1 200 OK\r\n" + testCase.fields + "\r\n";
    ResponseFraming framing(header.data(), static_cast<unsigned>(header.size()));
    EXPECT_EQ(framing.getKind(), testCase.kind) << testCase.fields;
    if (testCase.kind == Kind::ContentLength) {
      EXPECT_EQ(framing.getContentLength(), testCase.length) << testCase.fields;
    }
    EXPECT_EQ(framing.getUnsupportedCoding(), testCase.unsupported) << testCase.fields;
  }
}

TEST(ResponseFramingTest, ReadsOnlyTheGivenLength) {
  const std::string header = "HTTP/1.1 200 OK\r\n\r\nTransfer-Encoding: chunked\r\n";
  ResponseFraming framing(header.data(), 19);
  EXPECT_EQ(framing.getKind(), Kind::UntilClose);
}

}  // namespace
