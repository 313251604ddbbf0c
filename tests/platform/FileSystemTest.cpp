#include "platform/FileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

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

namespace {

namespace fs = std::filesystem;

TEST(FileSystemTest, TellsTemporaryNamesOfAFileFromOthers) {
  struct NameCase {
    std::string name;
    std::string target;
    bool temporary;
  };
  const NameCase cases[] = {
      {"a.map.ktmp-Ab12Cd", "a.map", true},
      {"a.map.ktmp-000000", "a.map", true},
      {"a.map.ktmp-zzzzzz", "a.map", true},
      {"a.map.ktmp-Ab12C", "a.map", false},
      {"a.map.ktmp-Ab12Cde", "a.map", false},
      {"a.map.ktmp-Ab-2Cd", "a.map", false},
      {"a.map.ktmp-Ab.2Cd", "a.map", false},
      {"a.map.KTMP-Ab12Cd", "a.map", false},
      {"a.map.tmp-Ab12Cd", "a.map", false},
      {"a.map.part", "a.map", false},
      {"A.map.ktmp-Ab12Cd", "a.map", false},
      {"b.map.ktmp-Ab12Cd", "a.map", false},
      {"xa.map.ktmp-Ab12Cd", "a.map", false},
      {"a.map.ktmp-Ab12Cd.ktmp-Ab12Cd", "a.map", false},
      {"a.map.ktmp-Ab12Cd.ktmp-Ab12Cd", "a.map.ktmp-Ab12Cd", true},
      {"a.map", "a.map", false},
      {".ktmp-Ab12Cd", "", true},
  };
  for (const NameCase& testCase : cases) {
    EXPECT_EQ(FileSystem::isTempNameOf(testCase.name, testCase.target), testCase.temporary)
        << testCase.name << " of " << testCase.target;
  }
}

TEST(FileSystemTest, TemporaryFilesAreNewAndPrivate) {
  TempDir dir;
  dir.write("map", "old");
  dir.write("map.ktmp-XXXXXX", "a file of the pattern's own name");
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    std::string name;
    ASSERT_TRUE(FileSystem::createTempFileBeside(dir.file("map").c_str(), name));
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_TRUE(FileSystem::isTempNameOf(name.substr(name.rfind('/') + 1), "map")) << name;
    EXPECT_EQ(fs::file_size(name), 0u) << name;
    EXPECT_EQ(fs::status(name).permissions(), fs::perms::owner_read | fs::perms::owner_write)
        << name;
  }
  std::string streamName;
  std::FILE* file = FileSystem::openTempFileBeside(dir.file("map").c_str(), streamName);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(names.count(streamName), 0u);
  EXPECT_GE(std::fputs("body", file), 0);
  EXPECT_EQ(std::fclose(file), 0);
  EXPECT_EQ(readFile(streamName), "body");
  EXPECT_EQ(dir.read("map"), "old");
  EXPECT_EQ(dir.read("map.ktmp-XXXXXX"), "a file of the pattern's own name");

  std::string name;
  EXPECT_FALSE(FileSystem::createTempFileBeside(dir.file("missing/map").c_str(), name));
  EXPECT_EQ(FileSystem::openTempFileBeside(dir.file("missing/map").c_str(), name), nullptr);
}

TEST(FileSystemTest, AReplacementTakesTheModeOfTheFileItReplaces) {
  TempDir dir;
  const fs::perms modes[] = {fs::perms::owner_read | fs::perms::owner_write,
                             fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                             fs::perms::owner_read | fs::perms::group_read};
  for (fs::perms mode : modes) {
    dir.write("map", "old");
    fs::permissions(dir.file("map"), mode);
    std::string name;
    ASSERT_TRUE(FileSystem::createTempFileBeside(dir.file("map").c_str(), name));
    writeFile(name, "new");
    ASSERT_TRUE(FileSystem::replaceFile(name.c_str(), dir.file("map").c_str()));
    EXPECT_EQ(dir.read("map"), "new") << static_cast<int>(mode);
    EXPECT_EQ(fs::status(dir.file("map")).permissions(), mode) << static_cast<int>(mode);
    EXPECT_EQ(dir.listing(), "map\n") << static_cast<int>(mode);
  }

  // A file that replaces nothing gets the ordinary mode of a new file.
  const mode_t mask = umask(027);
  std::string name;
  ASSERT_TRUE(FileSystem::createTempFileBeside(dir.file("new").c_str(), name));
  ASSERT_TRUE(FileSystem::replaceFile(name.c_str(), dir.file("new").c_str()));
  umask(mask);
  EXPECT_EQ(fs::status(dir.file("new")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_FALSE(FileSystem::replaceFile(dir.file("gone").c_str(), dir.file("new").c_str()));
}

TEST(FileSystemTest, AReplacementTakesTheOwnerWhenTheProcessMayGiveIt) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  TempDir dir;
  dir.write("map", "old");
  ASSERT_EQ(chown(dir.file("map").c_str(), 65534, 65534), 0);
  std::string name;
  ASSERT_TRUE(FileSystem::createTempFileBeside(dir.file("map").c_str(), name));
  struct stat info;
  ASSERT_EQ(stat(name.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);  // a leftover stays the process's own
  ASSERT_TRUE(FileSystem::replaceFile(name.c_str(), dir.file("map").c_str()));
  ASSERT_EQ(stat(dir.file("map").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
}

TEST(FileSystemTest, FollowsLinksToTheFileTheyNameEvenWhenItIsMissing) {
  TempDir dir;
  fs::create_directories(dir.file("store/deep"));
  dir.write("store/deep/a", "a");
  fs::create_symlink(dir.file("store/deep/a"), dir.file("absolute"));
  fs::create_symlink("store/deep/a", dir.file("relative"));
  fs::create_symlink("deep/a", dir.file("store/inner"));
  fs::create_symlink("store/inner", dir.file("chain"));
  fs::create_symlink("store/none", dir.file("dangling"));
  fs::create_symlink("loop2", dir.file("loop1"));
  fs::create_symlink("loop1", dir.file("loop2"));
  struct LinkCase {
    std::string path;
    bool ok;
    std::string resolved;
  };
  const LinkCase cases[] = {
      {dir.file("store/deep/a"), true, dir.file("store/deep/a")},
      {dir.file("missing"), true, dir.file("missing")},
      {dir.file("absolute"), true, dir.file("store/deep/a")},
      {dir.file("relative"), true, dir.file("store/deep/a")},
      {dir.file("chain"), true, dir.file("store/deep/a")},
      {dir.file("dangling"), true, dir.file("store/none")},
      {dir.file("loop1"), false, ""},
  };
  for (const LinkCase& testCase : cases) {
    std::string resolved;
    EXPECT_EQ(FileSystem::resolveLinks(testCase.path.c_str(), resolved), testCase.ok)
        << testCase.path;
    if (testCase.ok) {
      EXPECT_EQ(fs::weakly_canonical(resolved), fs::weakly_canonical(testCase.resolved))
          << testCase.path;
      EXPECT_FALSE(fs::is_symlink(resolved)) << testCase.path;
    }
  }
}

TEST(FileSystemTest, OnlyAPlainFileOfOurOwnWithOneNameCountsAsOurs) {
  TempDir dir;
  dir.write("plain", "x");
  dir.write("twice", "x");
  fs::create_hard_link(dir.file("twice"), dir.file("second name"));
  fs::create_symlink(dir.file("plain"), dir.file("link"));
  fs::create_directory(dir.file("folder"));
  const std::pair<const char*, bool> cases[] = {{"plain", true},        {"twice", false},
                                                {"second name", false}, {"link", false},
                                                {"folder", false},      {"missing", false}};
  for (const auto& testCase : cases) {
    EXPECT_EQ(FileSystem::isOwnUnlinkedFile(dir.file(testCase.first).c_str()), testCase.second)
        << testCase.first;
  }
  std::vector<std::string> names;
  ASSERT_TRUE(FileSystem::listFolder(dir.path().c_str(), names));
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"folder", "link", "plain", "second name", "twice"}));
  EXPECT_FALSE(FileSystem::listFolder(dir.file("missing").c_str(), names));
}

TEST(FileSystemTest, ProbeTellsSizeFolderAndMissingFileApart) {
  TempDir dir;
  dir.write("map.xml", "12345");
  dir.write("empty.xml", "");
  std::filesystem::create_directory(dir.file("folder"));
  struct Case {
    const char* name;
    long long expected;
  };
  const Case cases[] = {
      {"map.xml", 5},
      {"empty.xml", 0},
      {"folder", FileSystem::ProbeNotRegular},
      {"missing.xml", FileSystem::ProbeCannotOpen},
  };
  for (const Case& testCase : cases) {
    EXPECT_EQ(FileSystem::probeReadableFile(dir.file(testCase.name).c_str()), testCase.expected)
        << testCase.name;
  }
}

}  // namespace
