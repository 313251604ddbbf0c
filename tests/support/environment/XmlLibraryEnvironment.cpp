// Starts the XML library once for every test executable. Compiled into each
// one rather than into test_support: an environment that nothing references
// would be dropped from a static library.

#include <gtest/gtest.h>

#include "xml/XmlLibrary.h"

namespace {

class XmlLibraryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(XmlLibrary::initialize()); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new XmlLibraryEnvironment);

}  // namespace
