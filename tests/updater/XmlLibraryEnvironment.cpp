#include <gtest/gtest.h>

#include "xml/XmlLibrary.h"

namespace {

// Starts the XML parser library once for every test of this executable.
class XmlLibraryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(XmlLibrary::initialize()); }
};

const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new XmlLibraryEnvironment);

}  // namespace
