#include "platform/FileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace {

constexpr int64_t Second = 1000000000;

bool setModifiedTime(const std::string& path, int64_t seconds, long nanoseconds) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

TEST(FileSystemTest, IdentityIsReadForRegularFilesOnly) {
  TempDir dir;
  dir.write("map.xml", "12345");
  std::filesystem::create_directory(dir.file("folder"));
  std::filesystem::create_symlink(dir.file("map.xml"), dir.file("link.xml"));
  std::filesystem::create_symlink(dir.file("gone.xml"), dir.file("dangling.xml"));
  struct Case {
    const char* name;
    bool found;
  };
  const Case cases[] = {
      {"map.xml", true}, {"link.xml", true},      {"missing.xml", false},
      {"folder", false}, {"dangling.xml", false}, {"map.xml/inner", false},
  };
  for (const Case& testCase : cases) {
    FileIdentity identity;
    identity.size = 99;
    EXPECT_EQ(FileSystem::getFileIdentity(dir.file(testCase.name).c_str(), &identity),
              testCase.found)
        << testCase.name;
    // Filled on success, untouched otherwise.
    EXPECT_EQ(identity.size, testCase.found ? 5u : 99u) << testCase.name;
  }
}

TEST(FileSystemTest, IdentityFollowsLinksAndTellsFilesApart) {
  TempDir dir;
  dir.write("a.xml", "same");
  dir.write("b.xml", "same");
  std::filesystem::create_symlink(dir.file("a.xml"), dir.file("link.xml"));
  FileIdentity a, b, link;
  ASSERT_TRUE(FileSystem::getFileIdentity(dir.file("a.xml").c_str(), &a));
  ASSERT_TRUE(FileSystem::getFileIdentity(dir.file("b.xml").c_str(), &b));
  ASSERT_TRUE(FileSystem::getFileIdentity(dir.file("link.xml").c_str(), &link));
  EXPECT_TRUE(a == link);
  EXPECT_FALSE(a != link);
  EXPECT_EQ(a.device, b.device);
  EXPECT_NE(a.fileIndex, b.fileIndex);
  EXPECT_TRUE(a != b);
  EXPECT_EQ(a.fileIndexHigh, 0u);
}

TEST(FileSystemTest, IdentitiesDifferingInAnyFieldDiffer) {
  FileIdentity base;
  base.device = 1;
  base.fileIndex = 2;
  base.fileIndexHigh = 3;
  base.size = 4;
  base.modifiedTime = 5;
  base.changedTime = 6;
  struct Case {
    const char* field;
    void (*change)(FileIdentity&);
  };
  const Case cases[] = {
      {"device", [](FileIdentity& id) { ++id.device; }},
      {"fileIndex", [](FileIdentity& id) { ++id.fileIndex; }},
      {"fileIndexHigh", [](FileIdentity& id) { ++id.fileIndexHigh; }},
      {"size", [](FileIdentity& id) { ++id.size; }},
      {"modifiedTime", [](FileIdentity& id) { ++id.modifiedTime; }},
      {"changedTime", [](FileIdentity& id) { ++id.changedTime; }},
  };
  EXPECT_TRUE(base == base);
  for (const Case& testCase : cases) {
    FileIdentity other = base;
    testCase.change(other);
    EXPECT_FALSE(base == other) << testCase.field;
    EXPECT_TRUE(base != other) << testCase.field;
  }
}

TEST(FileSystemTest, ModificationTimeKeepsItsNanoseconds) {
  struct Case {
    int64_t seconds;
    long nanoseconds;
  };
  // 2001, just after the epoch, just before it, and the last full second
  // before the 64-bit nanosecond count runs out (2262).
  const Case cases[] = {{1000000000, 123456789}, {0, 1}, {-1, 999999999}, {9223372035, 999999999}};
  TempDir dir;
  dir.write("map.xml", "x");
  for (const Case& testCase : cases) {
    ASSERT_TRUE(setModifiedTime(dir.file("map.xml"), testCase.seconds, testCase.nanoseconds))
        << testCase.seconds;
    FileIdentity identity;
    ASSERT_TRUE(FileSystem::getFileIdentity(dir.file("map.xml").c_str(), &identity));
    EXPECT_EQ(identity.modifiedTime, testCase.seconds * Second + testCase.nanoseconds)
        << testCase.seconds;
  }
}

TEST(FileSystemTest, TimesPastTheNanosecondRangeSaturate) {
  TempDir dir;
  dir.write("map.xml", "x");
  struct Case {
    int64_t seconds;
    long nanoseconds;
    int64_t expected;
  };
  // The last moment the 64-bit count holds (in 2262), and a second later.
  const Case cases[] = {{9223372035, 999999999, 9223372035999999999}, {9223372036, 0, INT64_MAX}};
  for (const Case& testCase : cases) {
    ASSERT_TRUE(setModifiedTime(dir.file("map.xml"), testCase.seconds, testCase.nanoseconds))
        << testCase.seconds;
    struct stat info;
    ASSERT_EQ(stat(dir.file("map.xml").c_str(), &info), 0);
    // Many file systems clamp times to a narrower range of their own.
    if (info.st_mtim.tv_sec != testCase.seconds) {
      GTEST_SKIP() << "the file system keeps no time as late as " << testCase.seconds;
    }
    FileIdentity identity;
    ASSERT_TRUE(FileSystem::getFileIdentity(dir.file("map.xml").c_str(), &identity));
    EXPECT_EQ(identity.modifiedTime, testCase.expected) << testCase.seconds;
  }
}

TEST(FileSystemTest, FileClockIsTheClockFileTimesComeFrom) {
  TempDir dir;
  const int64_t before = FileSystem::getFileClockTime();
  dir.write("map.xml", "x");
  const int64_t after = FileSystem::getFileClockTime();
  FileIdentity identity;
  ASSERT_TRUE(FileSystem::getFileIdentity(dir.file("map.xml").c_str(), &identity));
  // The kernel dates files from a coarse copy of the same clock, which may lag
  // the fine one by a tick; a second covers that with room to spare.
  EXPECT_GE(identity.changedTime, before - Second);
  EXPECT_LE(identity.changedTime, after);
  EXPECT_GE(identity.modifiedTime, before - Second);
  EXPECT_LE(identity.modifiedTime, after);
}

}  // namespace
