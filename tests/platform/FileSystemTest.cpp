#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace {

TEST(FileSystemTest, CreatesANewFileOnlyWhereNothingHasTheName) {
  TempDir dir;
  dir.write("taken", "someone's data");
  std::filesystem::create_directory(dir.file("folder"));
  struct CreationCase {
    const char* name;
    FileSystem::Creation expected;
  };
  const CreationCase cases[] = {
      {"new", FileSystem::Created},
      {"taken", FileSystem::AlreadyExists},
      {"folder", FileSystem::AlreadyExists},
      {"missing/new", FileSystem::CreationFailed},
      {"taken/new", FileSystem::CreationFailed},
  };
  for (const CreationCase& testCase : cases) {
    EXPECT_EQ(FileSystem::createNewFile(dir.file(testCase.name).c_str()), testCase.expected)
        << testCase.name;
  }
  EXPECT_EQ(dir.read("taken"), "someone's data");
  EXPECT_TRUE(dir.exists("new"));
  EXPECT_EQ(dir.read("new"), "");
  EXPECT_EQ(dir.listing(), "folder\nnew\ntaken\n");
}

TEST(FileSystemTest, TemporaryFilesAreNewAndBesideTheTarget) {
  TempDir dir;
  dir.write("map.xml", "old");
  const std::string target = dir.file("map.xml");
  std::string first, second;
  ASSERT_TRUE(FileSystem::createTempFileBeside(target.c_str(), first));
  ASSERT_TRUE(FileSystem::createTempFileBeside(target.c_str(), second));
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    EXPECT_EQ(name.rfind(target + ".tmp-", 0), 0u) << name;
    EXPECT_TRUE(std::filesystem::is_regular_file(name)) << name;
    EXPECT_EQ(readFile(name), "") << name;
  }
  EXPECT_EQ(dir.read("map.xml"), "old");
  std::string unused;
  EXPECT_FALSE(FileSystem::createTempFileBeside(dir.file("missing/map.xml").c_str(), unused));
}

TEST(FileSystemTest, WritesRenamesOverAndRemoves) {
  TempDir dir;
  dir.write("target", "old content");
  dir.write("staged", "");
  const std::string staged = dir.file("staged");
  const std::string target = dir.file("target");

  ASSERT_TRUE(FileSystem::writeWholeFile(staged.c_str(), "new content", 11));
  EXPECT_EQ(dir.read("staged"), "new content");
  EXPECT_FALSE(FileSystem::writeWholeFile(dir.file("missing").c_str(), "x", 1));
  EXPECT_FALSE(dir.exists("missing"));

  ASSERT_TRUE(FileSystem::renameFile(staged.c_str(), target.c_str()));
  EXPECT_EQ(dir.read("target"), "new content");
  EXPECT_FALSE(dir.exists("staged"));
  EXPECT_FALSE(FileSystem::renameFile(staged.c_str(), target.c_str()));

  EXPECT_TRUE(FileSystem::removeFile(target.c_str()));
  EXPECT_FALSE(FileSystem::removeFile(target.c_str()));
  EXPECT_EQ(dir.listing(), "");
}

TEST(FileSystemTest, SyncFlushesWhatWasWritten) {
  TempDir dir;
  std::FILE* file = std::fopen(dir.file("body").c_str(), "wb+");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite("abc", 1, 3, file), 3u);
  EXPECT_TRUE(FileSystem::syncFile(file));
  // Flushed: another reader sees the bytes while the file is still open.
  EXPECT_EQ(dir.read("body"), "abc");
  std::fclose(file);
}

TEST(FileSystemTest, OnlyRegularFilesAreReadable) {
  TempDir dir;
  dir.write("file", "x");
  std::filesystem::create_directory(dir.file("folder"));
  struct ReadableCase {
    const char* name;
    bool readable;
  };
  const ReadableCase cases[] = {{"file", true}, {"folder", false}, {"missing", false}};
  for (const ReadableCase& testCase : cases) {
    EXPECT_EQ(FileSystem::isReadableFile(dir.file(testCase.name).c_str()), testCase.readable)
        << testCase.name;
  }
}

}  // namespace
