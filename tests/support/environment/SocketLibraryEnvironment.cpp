// Starts Winsock once for every Windows test executable, as the program does
// at start-up. Not used on POSIX, where starting it would ignore SIGPIPE and
// hide what the send tests check.

#include <gtest/gtest.h>

#include "platform/SocketLibrary.h"

namespace {

class SocketLibraryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(SocketLibrary::initSockets()); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new SocketLibraryEnvironment);

}  // namespace
