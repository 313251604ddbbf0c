#include "platform/HostResolver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "support/ProcessTraces.h"

namespace {

// 10.9.8.7 for every name but "absent.test"; a name server stand-in.
bool answeringLookup(const char* host, uint32_t* address) {
  if (std::strcmp(host, "absent.test") == 0) return false;
  const unsigned char bytes[4] = {10, 9, 8, 7};
  std::memcpy(address, bytes, sizeof bytes);
  return true;
}

// A name server that never answers. Where the lookup runs in a thread of the
// test process (Windows), it returns once the test lets it go.
std::atomic<bool> unansweredReleased{false};
bool unansweredLookup(const char*, uint32_t*) {
  while (!unansweredReleased.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return false;
}

std::string dotted(uint32_t address) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&address);
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
         std::to_string(b[3]);
}

class HostResolverTest : public ::testing::Test {
 protected:
  void TearDown() override {
    unansweredReleased = true;
    HostResolver::setLookup(nullptr);
  }
};

TEST_F(HostResolverTest, AnswersComeFromTheLookupExceptForDottedAddresses) {
  struct NameCase {
    std::string host;
    HostResolver::Result result;
    std::string address;  // when found
  };
  const NameCase cases[] = {
      {"127.0.0.1", HostResolver::Result::Found, "127.0.0.1"},
      {"192.168.10.200", HostResolver::Result::Found, "192.168.10.200"},
      {"mapsrv.test", HostResolver::Result::Found, "10.9.8.7"},
      {"absent.test", HostResolver::Result::NotFound, ""},
  };
  HostResolver::setLookup(answeringLookup);
  for (const NameCase& testCase : cases) {
    uint32_t address = 0x01010101;
    EXPECT_EQ(HostResolver::resolveIpv4(testCase.host.c_str(), &address, 10000), testCase.result)
        << testCase.host;
    EXPECT_EQ(dotted(address),
              testCase.result == HostResolver::Result::Found ? testCase.address : "1.1.1.1")
        << testCase.host;
  }
}

TEST_F(HostResolverTest, ALookupWithoutAnswerEndsAtTheLimitLeavingNothingBehind) {
  HostResolver::setLookup(unansweredLookup);
  unansweredReleased = false;
  const int children = countChildProcesses();
  const int handles = countOpenHandles();
  ASSERT_GE(children, 0);
  ASSERT_GE(handles, 0);
  uint32_t address = 0x01010101;
  EXPECT_EQ(HostResolver::resolveIpv4("silent.test", &address, 200),
            HostResolver::Result::TimedOut);
  EXPECT_EQ(address, 0x01010101u);
  EXPECT_EQ(countChildProcesses(), children);
  // A lookup running in a thread of ours holds its handles until it returns.
  unansweredReleased = true;
  for (int i = 0; i < 500 && countOpenHandles() != handles; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(countOpenHandles(), handles);
}

TEST_F(HostResolverTest, TheSystemLookupFindsLocalhostAndKeepsNothing) {
  const int children = countChildProcesses();
  const int handles = countOpenHandles();
  uint32_t address = 0;
  EXPECT_EQ(HostResolver::resolveIpv4("localhost", &address, 10000), HostResolver::Result::Found);
  EXPECT_EQ(dotted(address).substr(0, 4), "127.");
  EXPECT_EQ(countChildProcesses(), children);
  EXPECT_EQ(countOpenHandles(), handles);
}

}  // namespace
