#include "platform/HostResolver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/ProcessSignals.h"
#include "support/process/ProcessTraces.h"

namespace {

// A name server stand-in: "absent.test" is unknown, "six.test" has only an
// IPv6 address, "both.test" an IPv6 and then an IPv4 one, "many.test" more
// addresses than are kept, every other name 10.9.8.7.
bool answeringLookup(const char* host, std::vector<IpAddress>* addresses) {
  const unsigned char four[4] = {10, 9, 8, 7};
  const unsigned char six[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  if (std::strcmp(host, "absent.test") == 0) return false;
  if (std::strcmp(host, "six.test") == 0 || std::strcmp(host, "both.test") == 0) {
    addresses->push_back(IpAddress::ipv6(six));
  }
  if (std::strcmp(host, "many.test") == 0) {
    for (unsigned char i = 0; i < 20; ++i) {
      const unsigned char numbered[4] = {10, 0, 0, i};
      addresses->push_back(IpAddress::ipv4(numbered));
    }
  }
  if (std::strcmp(host, "six.test") != 0 && std::strcmp(host, "many.test") != 0) {
    addresses->push_back(IpAddress::ipv4(four));
  }
  return true;
}

// A name server that never answers. Where the lookup runs in a thread of the
// test process (Windows), it returns once the test lets it go.
std::atomic<bool> unansweredReleased{false};
bool unansweredLookup(const char*, std::vector<IpAddress>*) {
  while (!unansweredReleased.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return false;
}

// "10.9.8.7", or the eight groups of an IPv6 address in hex ("2001:db8:0:0:0:0:0:1").
std::string shown(const IpAddress& address) {
  std::string text;
  if (address.family == IpAddress::Family::Ipv4) {
    for (int i = 0; i < 4; ++i) text += (i > 0 ? "." : "") + std::to_string(address.bytes[i]);
    return text;
  }
  static const char digits[] = "0123456789abcdef";
  for (int group = 0; group < 8; ++group) {
    const unsigned value = address.bytes[2 * group] * 256u + address.bytes[2 * group + 1];
    std::string hex;
    for (unsigned rest = value; rest != 0 || hex.empty(); rest /= 16)
      hex.insert(0, 1, digits[rest % 16]);
    text += (group > 0 ? ":" : "") + hex;
  }
  return text;
}

std::string shown(const std::vector<IpAddress>& addresses) {
  std::string text;
  for (const IpAddress& address : addresses) text += (text.empty() ? "" : " ") + shown(address);
  return text;
}

class HostResolverTest : public ::testing::Test {
 protected:
  void TearDown() override { unansweredReleased = true; }
};

TEST_F(HostResolverTest, AnswersComeFromTheLookupExceptForNumericAddresses) {
  struct NameCase {
    std::string host;
    HostResolver::Result result;
    std::string addresses;  // when found, in order
  };
  std::string many;
  for (int i = 0; i < 16; ++i) many += (i > 0 ? " 10.0.0." : "10.0.0.") + std::to_string(i);
  const NameCase cases[] = {
      {"127.0.0.1", HostResolver::Result::Found, "127.0.0.1"},
      {"192.168.10.200", HostResolver::Result::Found, "192.168.10.200"},
      {"::1", HostResolver::Result::Found, "0:0:0:0:0:0:0:1"},
      {"2001:db8::8:800:200c:417a", HostResolver::Result::Found, "2001:db8:0:0:8:800:200c:417a"},
      {"mapsrv.test", HostResolver::Result::Found, "10.9.8.7"},
      {"six.test", HostResolver::Result::Found, "2001:db8:0:0:0:0:0:1"},
      {"both.test", HostResolver::Result::Found, "2001:db8:0:0:0:0:0:1 10.9.8.7"},
      {"many.test", HostResolver::Result::Found, many},
      {"absent.test", HostResolver::Result::NotFound, ""},
  };
  const HostResolver resolver(answeringLookup);
  for (const NameCase& testCase : cases) {
    const unsigned char untouched[4] = {1, 1, 1, 1};
    std::vector<IpAddress> addresses(1, IpAddress::ipv4(untouched));
    EXPECT_EQ(resolver.resolve(testCase.host.c_str(), &addresses, 10000), testCase.result)
        << testCase.host;
    EXPECT_EQ(shown(addresses),
              testCase.result == HostResolver::Result::Found ? testCase.addresses : "1.1.1.1")
        << testCase.host;
  }
}

TEST_F(HostResolverTest, ALookupWithoutAnswerEndsAtTheLimitLeavingNothingBehind) {
  const HostResolver resolver(unansweredLookup);
  unansweredReleased = false;
  const int children = countChildProcesses();
  const int handles = countOpenHandles();
  ASSERT_GE(children, 0);
  ASSERT_GE(handles, 0);
  std::vector<IpAddress> addresses;
  EXPECT_EQ(resolver.resolve("silent.test", &addresses, 200), HostResolver::Result::TimedOut);
  EXPECT_TRUE(addresses.empty());
  EXPECT_EQ(countChildProcesses(), children);
  // A lookup running in a thread of ours holds its handles until it returns.
  unansweredReleased = true;
  for (int i = 0; i < 500 && countOpenHandles() != handles; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(countOpenHandles(), handles);
}

// systemctl stop during a lookup: the wait ends at once, not at its bound,
// and the child doing the lookup is gone with it.
TEST_F(HostResolverTest, AStopEndsALookupAtOnceLeavingNothingBehind) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows lookup cannot be cancelled under Wine; its own bound ends it";
#endif
  ASSERT_TRUE(ProcessSignals::install(false));
  ProcessSignals::clear();
  const HostResolver resolver(unansweredLookup);
  unansweredReleased = false;
  const int children = countChildProcesses();
  ASSERT_GE(children, 0);
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ProcessSignals::requestStop();
  });
  std::vector<IpAddress> addresses;
  // Two minutes: a lookup the stop did not end times out instead.
  EXPECT_EQ(resolver.resolve("silent.test", &addresses, 120000), HostResolver::Result::NotFound);
  stopper.join();
  EXPECT_TRUE(addresses.empty());
  EXPECT_EQ(countChildProcesses(), children);
  ProcessSignals::clear();
}

TEST_F(HostResolverTest, TheSystemLookupFindsLocalhostAndKeepsNothing) {
  const int children = countChildProcesses();
  const int handles = countOpenHandles();
  std::vector<IpAddress> addresses;
  EXPECT_EQ(HostResolver().resolve("localhost", &addresses, 10000), HostResolver::Result::Found);
  ASSERT_FALSE(addresses.empty());
  // /etc/hosts (or Windows) may list ::1 too; 127.0.0.1 is always there.
  EXPECT_NE((" " + shown(addresses) + " ").find(" 127.0.0.1 "), std::string::npos)
      << shown(addresses);
  EXPECT_EQ(countChildProcesses(), children);
  EXPECT_EQ(countOpenHandles(), handles);
}

}  // namespace
