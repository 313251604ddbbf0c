/*
 * Has googletest initialize the XML library before the tests run, registering itself during static
 * initialization.
 */
#include <gtest/gtest.h>

#include "xml/XmlLibrary.h"

namespace {

class XmlEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(XmlLibrary::initialize()); }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new XmlEnvironment);

}  // namespace
