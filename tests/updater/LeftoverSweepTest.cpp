#include "updater/LeftoverSweep.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/FileSystem.h"
#include "platform/TempFiles.h"
#include "support/files/AbandonedTempFile.h"
#include "support/files/TempDir.h"
#include "support/files/WorkingDirectory.h"

namespace {

// A killed run's temporary files go at the next start, also those of maps the
// feed no longer lists and those in subfolders of the save folder; a file
// that only looks like one stays, and so does one in use.
TEST(LeftoverSweepTest, RemovesAbandonedTemporaryFilesWhereverTheirMapWent) {
  TempDir work;
  WorkingDirectory workingDirectory(work.path());
  std::filesystem::create_directories(work.file("maps/sub"));
  const std::string inMaps = leaveAbandonedTempFile(work.file("maps/gone.map"), "half");
  const std::string inSub = leaveAbandonedTempFile(work.file("maps/sub/deep.map"), "half");
  const std::string inWork = leaveAbandonedTempFile(work.file("autoupdate.xml"), "half");
  ASSERT_FALSE(inMaps.empty());
  ASSERT_FALSE(inSub.empty());
  ASSERT_FALSE(inWork.empty());
  // The shape of a temporary name, but not made by the program.
  work.write("maps/a.map.ktmp-abcdef", "someone's");
  work.write("maps/a.map", "map");
  std::string held;
  std::FILE* inUse = TempFiles::openTempFileBeside(work.file("maps/b.map").c_str(), held);
  ASSERT_NE(inUse, nullptr);

  EXPECT_EQ(LeftoverSweep::sweep("maps"), 3u);
  EXPECT_FALSE(std::filesystem::exists(inMaps));
  EXPECT_FALSE(std::filesystem::exists(inSub));
  EXPECT_FALSE(std::filesystem::exists(inWork));
  EXPECT_EQ(work.read("maps/a.map.ktmp-abcdef"), "someone's");
  EXPECT_EQ(work.read("maps/a.map"), "map");
  EXPECT_TRUE(std::filesystem::exists(held));
  std::fclose(inUse);
  FileSystem::removeFile(held.c_str());
}

}  // namespace
