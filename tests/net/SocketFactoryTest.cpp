#include "net/SocketFactory.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cstring>
#include <memory>
#include <vector>

namespace {

#ifndef _WIN32
// Uses up every file descriptor, so it runs in a child process; the exit code
// names the first check that failed.
int createWithoutDescriptors() {
  // One creation first, while descriptors are free: the undefined-behaviour
  // sanitizer needs some for its first look at each class.
  SocketFactory factory;
  factory.destroyConnection(factory.createConnection());
  rlimit limit{64, 64};
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
  std::vector<int> taken;
  for (int fd; (fd = dup(0)) >= 0;) taken.push_back(fd);
  if (factory.createConnection() != nullptr) return 3;
  if (std::strcmp(factory.getErrorText(), "Creating socket failed") != 0) return 4;
  close(taken.back());
  TcpConnection* made = factory.createConnection();
  if (made == nullptr) return 5;
  factory.destroyConnection(made);
  if (std::strcmp(factory.getErrorText(), "Creating socket failed") != 0) return 6;
  return 0;
}

#endif

TEST(SocketFactoryTest, KeepsTheLastCreationFailure) {
#ifdef _WIN32
  GTEST_SKIP() << "needs setrlimit(RLIMIT_NOFILE): Windows has no per-process socket limit to "
                  "run out of";
#else
  EXPECT_EXIT(std::_Exit(createWithoutDescriptors()), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(SocketFactoryTest, FreshFactoryHasNoErrorAndNoReservedKind) {
  SocketFactory factory;
  EXPECT_STREQ(factory.getErrorText(), "");
  EXPECT_EQ(factory.createReserved(), nullptr);
  TcpConnection* connection = factory.createConnection();
  ASSERT_NE(connection, nullptr);
  EXPECT_FALSE(connection->isConnected());
  EXPECT_STREQ(connection->getErrorText(), "");
  factory.destroyConnection(connection);
  factory.destroyConnection(nullptr);
}

TEST(SocketFactoryTest, EachConnectionKeepsTheLimitsItWasMadeWith) {
  SocketFactory factory;
  std::unique_ptr<TcpConnection> before(factory.createConnection());
  ASSERT_NE(before, nullptr);
  TransferLimits shortened;
  shortened.resolveMilliseconds = 100;
  shortened.connectMilliseconds = 200;
  shortened.transferMilliseconds = 300;
  factory.setLimits(shortened);
  std::unique_ptr<TcpConnection> after(factory.createConnection());
  ASSERT_NE(after, nullptr);

  // The program's own limits where nobody shortens them.
  EXPECT_EQ(before->getLimits().resolveMilliseconds, 30000);
  EXPECT_EQ(before->getLimits().connectMilliseconds, 30000);
  EXPECT_EQ(before->getLimits().transferMilliseconds, 60000);
  EXPECT_EQ(after->getLimits().resolveMilliseconds, 100);
  EXPECT_EQ(after->getLimits().connectMilliseconds, 200);
  EXPECT_EQ(after->getLimits().transferMilliseconds, 300);
}

}  // namespace
