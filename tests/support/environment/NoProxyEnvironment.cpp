// Takes the machine's proxy settings out of every test executable's
// environment (and so of the binaries the tests start): the tests' servers
// are on loopback, and a test that wants a proxy sets one itself.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/process/EnvironmentVariable.h"

namespace {

class NoProxyEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"}) {
      cleared_.push_back(std::make_unique<EnvironmentVariable>(name, ""));
    }
  }
  void TearDown() override { cleared_.clear(); }

 private:
  std::vector<std::unique_ptr<EnvironmentVariable>> cleared_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new NoProxyEnvironment);

}  // namespace
