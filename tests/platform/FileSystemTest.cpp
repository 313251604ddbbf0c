#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/TempDir.h"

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

}  // namespace
