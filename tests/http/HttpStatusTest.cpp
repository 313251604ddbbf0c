#include "http/HttpStatus.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct StatusCase {
  std::string input;
  bool result;
  int code;
  std::string reason;
  int version;
};

TEST(HttpStatusTest, ParsesTheStatusLine) {
  const StatusCase cases[] = {
      {"HTTP/1.0 200 OK\r\n\r\n", true, 200, "OK", 1},
      {"HTTP/1.1 404 Not Found\r\nServer: x\r\n\r\n", true, 404, "Not Found", 2},
      {"http/1.1 200 OK\r\n\r\n", true, 200, "OK", 2},
      {"HTTP/1.1 301 Moved Permanently\r\n\r\n", true, 301, "Moved Permanently", 2},
      {"  HTTP/1.0   200  two  spaces \r\n", true, 200, " two  spaces ", 1},
      {"HTTP/1.0 200 OK", true, 200, "OK", 1},
      {"HTTP/1.0 200 OK\nX", true, 200, "OK", 1},
      {"HTTP/1.0 -5 Odd\r\n", true, -5, "Odd", 1},
      {"HTTP/1.0 200abc OK\r\n", true, 200, "OK", 1},
      {"HTTP/1.0 99999999999 Big\r\n", true, 2147483647, "Big", 1},
      {"HTTP/2.0 200 OK\r\n\r\n", false, 0, "", 0},
      {"HTTP/1.0 200\r\n\r\n", false, 0, "", 0},
      {"HTTP/1.0 200 \r\n\r\n", false, 0, "", 0},
      {"HTTP/1.0 abc OK\r\n\r\n", false, 0, "", 1},
      {"HTTP/1.0\r\n\r\n", false, 0, "", 0},
      {"\r\nHTTP/1.0 200 OK\r\n\r\n", false, 0, "", 0},
      {"\r\n\r\n", false, 0, "", 0},
      {"", false, 0, "", 0},
      {"HTTP/1.00 200 OK\r\n", false, 0, "", 0},
  };
  for (const StatusCase& testCase : cases) {
    HttpStatus status;
    EXPECT_EQ(status.parse(testCase.input.data(), static_cast<unsigned>(testCase.input.size())),
              testCase.result)
        << testCase.input;
    EXPECT_EQ(status.getCode(), testCase.code) << testCase.input;
    EXPECT_EQ(status.getReason(), testCase.reason) << testCase.input;
    EXPECT_EQ(status.getVersion(), testCase.version) << testCase.input;
  }
}

TEST(HttpStatusTest, ReadsOnlyTheGivenLength) {
  const char header[] = "HTTP/1.0 200 OK and more";
  HttpStatus status;
  EXPECT_TRUE(status.parse(header, 15));
  EXPECT_STREQ(status.getReason(), "OK");
}

TEST(HttpStatusTest, KeepsAtMost255CharactersOfReason) {
  std::string reason(300, 'r');
  std::string header = "HTTP/1.0 500 " + reason + "\r\n\r\n";
  HttpStatus status;
  EXPECT_TRUE(status.parse(header.data(), static_cast<unsigned>(header.size())));
  EXPECT_EQ(status.getReason(), reason.substr(0, 255));
}

}  // namespace
