/*
 * Checks the FileSystem calls on real files in a temporary folder: file identity and times, links,
 * listing, probing, creating, writing and replacing. Replacing has two ways that the tests tell
 * apart: a staged file beside its target takes the target's place, while one from another folder
 * is written into the existing target. In both, the staged file is gone after success and left to
 * the caller after failure. Cases that need symbolic links, root, an ordinary user or a certain
 * platform are skipped where these are lacking.
 */
#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
// After windows.h.
#include <sddl.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/TempFiles.h"
#include "support/files/FileTimes.h"
#include "support/files/OrdinaryUser.h"
#include "support/files/Symlinks.h"
#include "support/files/TempDir.h"

namespace {

// Nanoseconds in a second; the times in FileIdentity are counted in nanoseconds from the epoch.
constexpr int64_t Second = 1000000000;

#ifndef _WIN32
// Sets the access time and the modification time to the same moment. With flags of 0 a symbolic
// link is followed to its target.
bool setModifiedTime(const std::string& path, int64_t seconds, long nanoseconds) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}
#endif

// A link counts as what it leads to: link.xml is found with the size of map.xml, while a dangling
// link, a folder and a path that runs through a file are not found.
TEST(FileSystemTest, IdentityIsReadForRegularFilesOnly) {
  TempDir dir;
  dir.write("map.xml", "12345");
  std::filesystem::create_directory(dir.file("folder"));
  const bool links = canMakeSymlinks();
  if (links) {
    std::filesystem::create_symlink(dir.file("map.xml"), dir.file("link.xml"));
    std::filesystem::create_symlink(dir.file("gone.xml"), dir.file("dangling.xml"));
  }
  struct Case {
    const char* name;
    bool found;
    bool link;
  };
  const Case cases[] = {
      {"map.xml", true, false}, {"link.xml", true, true},      {"missing.xml", false, false},
      {"folder", false, false}, {"dangling.xml", false, true}, {"map.xml/inner", false, false},
  };
  for (const Case& testCase : cases) {
    if (testCase.link && !links) continue;
    FileIdentity identity;
    // A marker that no file here has as its size: it tells a result left untouched from one filled
    // with the 5 bytes of map.xml.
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
  // Both files get the same content and so the same size, which leaves the file index to tell them
  // apart even if their times agree.
  dir.write("a.xml", "same");
  dir.write("b.xml", "same");
  FileIdentity a, again, b;
  ASSERT_TRUE(FileSystem::getFileIdentity(dir.file("a.xml").c_str(), &a));
  ASSERT_TRUE(FileSystem::getFileIdentity(dir.file("a.xml").c_str(), &again));
  ASSERT_TRUE(FileSystem::getFileIdentity(dir.file("b.xml").c_str(), &b));
  EXPECT_TRUE(a == again);
  EXPECT_EQ(a.device, b.device);
  EXPECT_NE(a.fileIndex, b.fileIndex);
  EXPECT_TRUE(a != b);
  EXPECT_EQ(a.fileIndexHigh, 0u);
  // Stands after the checks that need no links, so those have run even where the rest is skipped.
  if (!canMakeSymlinks()) GTEST_SKIP() << NoSymlinksReason;
  std::filesystem::create_symlink(dir.file("a.xml"), dir.file("link.xml"));
  FileIdentity link;
  ASSERT_TRUE(FileSystem::getFileIdentity(dir.file("link.xml").c_str(), &link));
  EXPECT_TRUE(a == link);
  EXPECT_FALSE(a != link);
}

// Each case changes one field of a copy, so a comparison that forgot that field would fail by
// name. A field added to FileIdentity needs a case here too.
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
    // Both operators are asked, so that they cannot drift apart.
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
    ASSERT_TRUE(setFileModifiedTime(dir.file("map.xml"), testCase.seconds, testCase.nanoseconds))
        << testCase.seconds;
    FileIdentity identity;
    ASSERT_TRUE(FileSystem::getFileIdentity(dir.file("map.xml").c_str(), &identity));
    // Cuts the time down to the step that file times are kept in. With a step of 100 ns, 123456789
    // would become 123456700; with a step of 1 it stays whole.
    const long kept = testCase.nanoseconds / FileTimeStepNanoseconds * FileTimeStepNanoseconds;
    // Seconds may be negative while nanoseconds count forward: -1 s and 999999999 ns make
    // -1000000000 + 999999999 = -1, one nanosecond before the epoch.
    EXPECT_EQ(identity.modifiedTime, testCase.seconds * Second + kept) << testCase.seconds;
  }
}

TEST(FileSystemTest, TimesPastTheNanosecondRangeSaturate) {
#ifdef _WIN32
  GTEST_SKIP() << "sets file times with utimensat and reads them back with stat";
#else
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
    // Asks the system directly what time was kept, so that a file system's own clamping is not
    // taken for a result of getFileIdentity.
    ASSERT_EQ(stat(dir.file("map.xml").c_str(), &info), 0);
    // Many file systems clamp times to a narrower range of their own.
    if (info.st_mtim.tv_sec != testCase.seconds) {
      GTEST_SKIP() << "the file system keeps no time as late as " << testCase.seconds;
    }
    FileIdentity identity;
    ASSERT_TRUE(FileSystem::getFileIdentity(dir.file("map.xml").c_str(), &identity));
    // The cut falls on a whole second: 9223372036 s would be 9223372036000000000 ns, still below
    // INT64_MAX (9223372036854775807), and yet reads as INT64_MAX.
    EXPECT_EQ(identity.modifiedTime, testCase.expected) << testCase.seconds;
  }
#endif
}

TEST(FileSystemTest, FileClockIsTheClockFileTimesComeFrom) {
  TempDir dir;
  // Read before and after the write, so the file's times have to fall between the two readings.
  const int64_t before = FileSystem::getFileClockTime();
  dir.write("map.xml", "x");
  const int64_t after = FileSystem::getFileClockTime();
  FileIdentity identity;
  ASSERT_TRUE(FileSystem::getFileIdentity(dir.file("map.xml").c_str(), &identity));
  // The kernel dates files from a coarse copy of the same clock, which may lag
  // the fine one by a tick; a second covers that with room to spare.
  EXPECT_GE(identity.changedTime, before - Second);
  // Needs no slack, unlike the lower bound: the coarse copy may lag the clock but does not run
  // ahead of it.
  EXPECT_LE(identity.changedTime, after);
  EXPECT_GE(identity.modifiedTime, before - Second);
  EXPECT_LE(identity.modifiedTime, after);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

TEST(FileSystemTest, AReplacementTakesTheModeOfTheFileItReplaces) {
#ifdef _WIN32
  GTEST_SKIP() << "checks POSIX mode bits and the umask";
#else
  TempDir dir;
  const fs::perms modes[] = {fs::perms::owner_read | fs::perms::owner_write,
                             fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                             fs::perms::owner_read | fs::perms::group_read};
  for (fs::perms mode : modes) {
    dir.write("map", "old");
    fs::permissions(dir.file("map"), mode);
    std::string name;
    // The new file lies in the target's folder, so replaceFile can put it in the target's place
    // and need not write into the old file.
    ASSERT_TRUE(TempFiles::createTempFileBeside(dir.file("map").c_str(), name));
    writeFile(name, "new");
    ASSERT_TRUE(FileSystem::replaceFile(name.c_str(), dir.file("map").c_str()));
    EXPECT_EQ(dir.read("map"), "new") << static_cast<int>(mode);
    EXPECT_EQ(fs::status(dir.file("map")).permissions(), mode) << static_cast<int>(mode);
    // Only the map is left: the staged name went away with the replacement.
    EXPECT_EQ(dir.listing(), "map\n") << static_cast<int>(mode);
  }

  // A file that replaces nothing gets the ordinary mode of a new file.
  const mode_t mask = umask(027);
  std::string name;
  ASSERT_TRUE(TempFiles::createTempFileBeside(dir.file("new").c_str(), name));
  ASSERT_TRUE(FileSystem::replaceFile(name.c_str(), dir.file("new").c_str()));
  // The umask belongs to the whole process, so it is put back before any check, or later tests
  // would create files under it.
  umask(mask);
  EXPECT_EQ(fs::status(dir.file("new")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_FALSE(FileSystem::replaceFile(dir.file("gone").c_str(), dir.file("new").c_str()));
#endif
}

#ifdef _WIN32
// The file's access rules in SDDL, "D:..." ; empty when they cannot be read.
std::wstring accessRulesOf(const std::string& path) {
  // Paths are held as UTF-8 here, while the W functions take UTF-16.
  const std::wstring wide = std::filesystem::u8path(path).wstring();
  DWORD size = 0;
  // Called without a buffer just to learn the size. This call fails by design, so its result is
  // ignored; a size still 0 means the rules cannot be read.
  GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<unsigned char> descriptor(size);
  if (size == 0 ||
      !GetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size)) {
    return L"";
  }
  LPWSTR text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    return L"";
  }
  std::wstring result = text;
  // The conversion allocated the text and leaves freeing it to the caller, so it is copied into
  // the result first.
  LocalFree(text);
  return result;
}

// Rules set on a map by hand (here: only Everyone, protected from the
// folder's) carry over to the file that replaces it.
TEST(FileSystemTest, AReplacementTakesTheAccessRulesOfTheFileItReplaces) {
  TempDir dir;
  dir.write("map", "old");
  const std::wstring rules = L"D:P(A;;FA;;;WD)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(rules.c_str(), SDDL_REVISION_1,
                                                                   &descriptor, nullptr));
  const std::wstring map = std::filesystem::u8path(dir.file("map")).wstring();
  ASSERT_TRUE(SetFileSecurityW(map.c_str(), DACL_SECURITY_INFORMATION, descriptor));
  LocalFree(descriptor);
  // Reads the rules back before relying on them; where they did not stick, the test would prove
  // nothing.
  if (accessRulesOf(dir.file("map")) != rules) {
    GTEST_SKIP() << "the file system keeps no access rules of its own (Wine shows POSIX modes)";
  }

  std::string name;
  ASSERT_TRUE(TempFiles::createTempFileBeside(dir.file("map").c_str(), name));
  // Makes sure the staged file starts with other rules, so a match after the replacement can only
  // come from replaceFile.
  EXPECT_NE(accessRulesOf(name), rules) << "a new file has its folder's rules";
  writeFile(name, "new");
  ASSERT_TRUE(FileSystem::replaceFile(name.c_str(), dir.file("map").c_str()));
  EXPECT_EQ(dir.read("map"), "new");
  EXPECT_EQ(accessRulesOf(dir.file("map")), rules);
  EXPECT_EQ(dir.listing(), "map\n");

  // A file that replaces nothing keeps its folder's rules.
  ASSERT_TRUE(TempFiles::createTempFileBeside(dir.file("new").c_str(), name));
  // Taken before the replacement, since the name no longer exists afterwards.
  const std::wstring folderRules = accessRulesOf(name);
  ASSERT_TRUE(FileSystem::replaceFile(name.c_str(), dir.file("new").c_str()));
  EXPECT_EQ(accessRulesOf(dir.file("new")), folderRules);
  EXPECT_FALSE(FileSystem::replaceFile(dir.file("gone").c_str(), dir.file("new").c_str()));
}
#endif

TEST(FileSystemTest, AReplacementTakesTheOwnerWhenTheProcessMayGiveIt) {
#ifdef _WIN32
  GTEST_SKIP() << "gives files to another POSIX user with chown";
#else
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  TempDir dir;
  dir.write("map", "old");
  ASSERT_EQ(chown(dir.file("map").c_str(), 65534, 65534), 0);
  std::string name;
  ASSERT_TRUE(TempFiles::createTempFileBeside(dir.file("map").c_str(), name));
  struct stat info;
  ASSERT_EQ(stat(name.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);  // a leftover stays the process's own
  // The staged file belongs to root up to here; owner and group 65534 can reach it only by being
  // copied from the old map.
  ASSERT_TRUE(FileSystem::replaceFile(name.c_str(), dir.file("map").c_str()));
  ASSERT_EQ(stat(dir.file("map").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
#endif
}

TEST(FileSystemTest, FollowsLinksToTheFileTheyNameEvenWhenItIsMissing) {
  TempDir dir;
  fs::create_directories(dir.file("store/deep"));
  dir.write("store/deep/a", "a");
  const bool links = canMakeSymlinks();
  if (links) {
    fs::create_symlink(dir.file("store/deep/a"), dir.file("absolute"));
    // A relative target counts from the folder the link lies in. So chain leads to store/inner,
    // whose "deep/a" means store/deep/a, and neither depends on the working directory.
    fs::create_symlink("store/deep/a", dir.file("relative"));
    fs::create_symlink("deep/a", dir.file("store/inner"));
    fs::create_symlink("store/inner", dir.file("chain"));
    fs::create_symlink("store/none", dir.file("dangling"));
    // These two links name each other, so following them never reaches a file and resolveLinks has
    // to give up with false.
    fs::create_symlink("loop2", dir.file("loop1"));
    fs::create_symlink("loop1", dir.file("loop2"));
  }
  struct LinkCase {
    std::string path;
    bool ok;
    std::string resolved;
    bool link;
  };
  const LinkCase cases[] = {
      {dir.file("store/deep/a"), true, dir.file("store/deep/a"), false},
      {dir.file("missing"), true, dir.file("missing"), false},
      {dir.file("absolute"), true, dir.file("store/deep/a"), true},
      {dir.file("relative"), true, dir.file("store/deep/a"), true},
      {dir.file("chain"), true, dir.file("store/deep/a"), true},
      {dir.file("dangling"), true, dir.file("store/none"), true},
      {dir.file("loop1"), false, "", true},
  };
  for (const LinkCase& testCase : cases) {
    if (testCase.link && !links) continue;
    std::string resolved;
    EXPECT_EQ(FileSystem::resolveLinks(testCase.path.c_str(), resolved), testCase.ok)
        << testCase.path;
    if (testCase.ok) {
      // weakly_canonical also takes paths whose last part does not exist, which the dangling case
      // needs: store/none is never created.
      EXPECT_EQ(fs::weakly_canonical(resolved), fs::weakly_canonical(testCase.resolved))
          << testCase.path;
      EXPECT_FALSE(fs::is_symlink(resolved)) << testCase.path;
    }
  }
}

TEST(FileSystemTest, ListsTheNamesInAFolder) {
  TempDir dir;
  dir.write("plain", "x");
  dir.write("twice", "x");
  // A hard link is a full name of its own, so the listing must show both names of the one file.
  fs::create_hard_link(dir.file("twice"), dir.file("second name"));
  const bool links = canMakeSymlinks();
  if (links) fs::create_symlink(dir.file("plain"), dir.file("link"));
  fs::create_directory(dir.file("folder"));
  std::vector<std::string> names;
  ASSERT_TRUE(FileSystem::listFolder(dir.path().c_str(), names));
  std::set<std::string> expected{"folder", "plain", "second name", "twice"};
  if (links) expected.insert("link");
  // Compared as sets because the system gives the names in no fixed order. The entries "." and
  // ".." are not expected among them.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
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
  // An empty file gives 0, so a caller must not read 0 as a failure; the two failures have
  // constants of their own.
  for (const Case& testCase : cases) {
    EXPECT_EQ(FileSystem::probeReadableFile(dir.file(testCase.name).c_str()), testCase.expected)
        << testCase.name;
  }
}

TEST(FileSystemTest, CreatesANewFileOnlyWhereNothingHasTheName) {
  TempDir dir;
  dir.write("taken", "someone's data");
  std::filesystem::create_directory(dir.file("folder"));
  struct CreationCase {
    const char* name;
    FileSystem::Creation expected;
  };
  // A name already in use, by a file or by a folder, is kept apart from a path whose parent is
  // missing or is itself a file.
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
  // Creating over a taken name must not empty the file that has it.
  EXPECT_EQ(dir.read("taken"), "someone's data");
  EXPECT_TRUE(dir.exists("new"));
  EXPECT_EQ(dir.read("new"), "");
  EXPECT_EQ(dir.listing(), "folder\nnew\ntaken\n");
}

TEST(FileSystemTest, WritesRenamesOverAndRemoves) {
  TempDir dir;
  dir.write("target", "old content");
  dir.write("staged", "");
  const std::string staged = dir.file("staged");
  const std::string target = dir.file("target");

  // The length is passed separately: "new content" has 11 bytes.
  ASSERT_TRUE(FileSystem::writeWholeFile(staged.c_str(), "new content", 11));
  EXPECT_EQ(dir.read("staged"), "new content");
  // writeWholeFile fills a file that is already there and makes none, so a missing name fails and
  // stays missing.
  EXPECT_FALSE(FileSystem::writeWholeFile(dir.file("missing").c_str(), "x", 1));
  EXPECT_FALSE(dir.exists("missing"));

  ASSERT_TRUE(FileSystem::replaceFile(staged.c_str(), target.c_str()));
  EXPECT_EQ(dir.read("target"), "new content");
  EXPECT_FALSE(dir.exists("staged"));
  // The first replacement used up the staged file, so the same call now has no source.
  EXPECT_FALSE(FileSystem::replaceFile(staged.c_str(), target.c_str()));

  EXPECT_TRUE(FileSystem::removeFile(target.c_str()));
  EXPECT_FALSE(FileSystem::removeFile(target.c_str()));
  EXPECT_EQ(dir.listing(), "");
}

TEST(FileSystemTest, SyncFlushesWhatWasWritten) {
  TempDir dir;
  std::FILE* file = std::fopen(dir.file("body").c_str(), "wb+");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite("abc", 1, 3, file), 3u);
  // fwrite may leave the three bytes in the stream's own buffer, so syncFile has to empty that
  // buffer as well as sync the file.
  EXPECT_TRUE(FileSystem::syncFile(file));
  // Flushed: another reader sees the bytes while the file is still open.
  EXPECT_EQ(dir.read("body"), "abc");
  std::fclose(file);
}

// POSIX systems let a folder be opened for reading, so a successful open is not enough to call
// something a readable file.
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

namespace {

namespace fs = std::filesystem;

TEST(FileSystemTest, WriteAccessIsToldWithoutTouchingTheFile) {
  TempDir dir;
  // The checks below run as another user, who must be able to pass through the temporary folder to
  // reach the files.
  OrdinaryUser::openToEveryone(dir.path());
  dir.write("writable", "w");
  dir.write("read-only", "r");
  dir.write("unreadable", "u");
  fs::create_directory(dir.file("folder"));
#ifdef _WIN32
  // The read-only flag; Windows has no unreadable mode.
  fs::permissions(dir.file("read-only"), fs::perms::owner_read);
  const bool ordinary = true;
#else
  fs::permissions(dir.file("writable"), fs::perms(0666));
  fs::permissions(dir.file("read-only"), fs::perms(0444));
  fs::permissions(dir.file("unreadable"), fs::perms(0));
  // Root may write whatever the mode bits say, so those cases need an ordinary user and are
  // skipped where there is none.
  const bool ordinary = OrdinaryUser::isAvailable();
#endif
  struct AccessCase {
    const char* name;
    bool asOrdinaryUser;
    FileSystem::WriteAccess expected;
  };
  const AccessCase cases[] = {
      {"writable", true, FileSystem::WritableFile},
      {"read-only", true, FileSystem::UnwritableFile},
      {"missing", true, FileSystem::NoFile},
      {"folder", true, FileSystem::NotAFile},
#ifndef _WIN32
      {"unreadable", true, FileSystem::UnwritableFile},
      // Root writes every file.
      {"read-only", false, geteuid() == 0 ? FileSystem::WritableFile : FileSystem::UnwritableFile},
#endif
  };
  for (const AccessCase& testCase : cases) {
    if (testCase.asOrdinaryUser && !ordinary) continue;
    FileSystem::WriteAccess access;
    {
#ifndef _WIN32
      std::unique_ptr<OrdinaryUser> user;
      // The switch of user lasts until the end of this block, so it covers the call alone and the
      // check runs as the test's own user again.
      if (testCase.asOrdinaryUser) user = std::make_unique<OrdinaryUser>();
#endif
      access = FileSystem::getWriteAccess(dir.file(testCase.name).c_str());
    }
    EXPECT_EQ(access, testCase.expected)
        << testCase.name << (testCase.asOrdinaryUser ? "" : " (root)");
  }
#ifdef _WIN32
  // Windows does not delete a file that has the read-only flag, so it is cleared before the
  // temporary folder goes.
  fs::permissions(dir.file("read-only"), fs::perms::owner_all);
#endif
  EXPECT_EQ(dir.read("writable"), "w");
}

TEST(FileSystemTest, AFileStagedInAnotherFolderIsWrittenIntoTheTargetInPlace) {
  TempDir dir;
  fs::create_directory(dir.file("maps"));
  fs::create_directory(dir.file("staging"));
  // Longer than the three new bytes, so a write in place that forgot to shorten the file would
  // leave an old tail behind.
  dir.write("maps/map", "old content, longer than the new");
  FileIdentity before;
  ASSERT_TRUE(FileSystem::getFileIdentity(dir.file("maps/map").c_str(), &before));
  std::string staged;
  ASSERT_TRUE(TempFiles::createTempFileBeside(dir.file("staging/map").c_str(), staged));
  writeFile(staged, "new");
  EXPECT_FALSE(FileSystem::isBeside(staged.c_str(), dir.file("maps/map").c_str()));
  ASSERT_TRUE(FileSystem::replaceFile(staged.c_str(), dir.file("maps/map").c_str()));
  EXPECT_EQ(dir.read("maps/map"), "new");
  FileIdentity after;
  ASSERT_TRUE(FileSystem::getFileIdentity(dir.file("maps/map").c_str(), &after));
  // Moving the staged file over the map would have brought that file's index along.
  EXPECT_EQ(after.fileIndex, before.fileIndex);  // the same file, written in place
  EXPECT_EQ(dir.listing("staging"), "");
  EXPECT_EQ(dir.listing("maps"), "map\n");
  // No file is made where there was none.
  ASSERT_TRUE(TempFiles::createTempFileBeside(dir.file("staging/none").c_str(), staged));
  EXPECT_FALSE(FileSystem::replaceFile(staged.c_str(), dir.file("maps/none").c_str()));
  EXPECT_FALSE(dir.exists("maps/none"));
  // After the failed replacement the staged file is still there, and removing it is up to the
  // caller.
  EXPECT_TRUE(FileSystem::removeFile(staged.c_str()));
}

// These two stand in for FileSystem::reserveSpace and give its other answers without touching the
// file, so a full disk and a file system without reservations can be tested anywhere.
FileSystem::Reservation noRoom(std::FILE*, uint64_t) { return FileSystem::NoRoom; }
FileSystem::Reservation cannotReserve(std::FILE*, uint64_t) { return FileSystem::CannotReserve; }

TEST(FileSystemTest, AWriteInPlaceTouchesTheOldBytesOnlyOnceTheRoomIsSecured) {
  struct Case {
    const char* name;
    FileSystem::SpaceReserver reserve;
    bool written;
  };
  const Case cases[] = {
      {"reserved", &FileSystem::reserveSpace, true},
      {"disk full", &noRoom, false},
      {"no reservation: the new bytes go after the old first", &cannotReserve, true},
  };
  const std::string old(5000, 'o');
  for (const Case& testCase : cases) {
    // The new content is shorter than the 5000 old bytes, longer, and exactly as long, since the
    // file must be cut, grown or left at its size.
    for (const std::string& content : {std::string("short"), std::string(12000, 'n'), old}) {
      const std::string label = std::string(testCase.name) + ", " + std::to_string(content.size());
      TempDir dir;
      fs::create_directory(dir.file("maps"));
      dir.write("maps/map", old);
      std::string staged;
      ASSERT_TRUE(TempFiles::createTempFileBeside(dir.file("staged").c_str(), staged)) << label;
      writeFile(staged, content);
      EXPECT_EQ(
          FileSystem::writeIntoFile(staged.c_str(), dir.file("maps/map").c_str(), testCase.reserve),
          testCase.written)
          << label;
      // With no room the map keeps its old bytes whole, and not a mix of old and new.
      EXPECT_EQ(dir.read("maps/map"), testCase.written ? content : old) << label;
      EXPECT_EQ(fs::exists(staged), !testCase.written) << label;
      if (!testCase.written) {
        EXPECT_TRUE(FileSystem::removeFile(staged.c_str())) << label;
      }
    }
  }
}

TEST(FileSystemTest, AReservationChangesNeitherTheContentNorTheSize) {
  TempDir dir;
  dir.write("map", "old bytes");
  // Opened with "r+b" because "w" would empty the file before anything is reserved.
  std::FILE* file = std::fopen(dir.file("map").c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  // Asks for 1 MiB, far more than the 9 bytes the file holds, so a reservation that moved the end
  // of the file would show in its size.
  const FileSystem::Reservation reservation = FileSystem::reserveSpace(file, 1 << 20);
  // CannotReserve is accepted too, since some file systems have no way to set room aside.
  EXPECT_NE(reservation, FileSystem::NoRoom);
  EXPECT_EQ(std::fclose(file), 0);
  EXPECT_EQ(dir.read("map"), "old bytes");
  EXPECT_EQ(fs::file_size(dir.file("map")), 9u);
}

#ifndef _WIN32
// Where nothing can be reserved, a disk that fills up while the new bytes go
// after the old ones cuts them off again: the file size limit stands for the
// full disk here, since it stops the tail before the old bytes are reached.
TEST(FileSystemTest, AFailedWriteAfterTheOldBytesLeavesThemAsTheyWere) {
  TempDir dir;
  const std::string old(1500, 'o');
  dir.write("map", old);
  fs::create_directory(dir.file("staging"));
  std::string staged;
  ASSERT_TRUE(TempFiles::createTempFileBeside(dir.file("staging/map").c_str(), staged));
  writeFile(staged, std::string(1000, 'n'));
  bool written;
  {
    // By default SIGXFSZ ends the process. When it is ignored, a write past the limit fails with
    // an error that writeIntoFile can handle.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limit = saved;
    // The 1500 old and 1000 new bytes would make 2500, so the tail fails at 2000 and has to be cut
    // off again. The new bytes alone would fit, so writing straight over the old ones would
    // succeed and show up here.
    limit.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    written = FileSystem::writeIntoFile(staged.c_str(), dir.file("map").c_str(), &cannotReserve);
    // The limit holds for the whole process, so it is lifted before any check. Only the soft limit
    // was lowered, which is why it can be raised again.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(dir.read("map"), old);
  EXPECT_TRUE(FileSystem::removeFile(staged.c_str()));
}
#endif

TEST(FileSystemTest, TellsWhetherTwoPathsNameOneFile) {
  TempDir dir;
  fs::create_directory(dir.file("sub"));
  dir.write("a", "x");
  dir.write("b", "x");
  fs::create_hard_link(dir.file("a"), dir.file("second name"));
  const bool links = canMakeSymlinks();
  if (links) fs::create_symlink(dir.file("a"), dir.file("sub/link"));
  struct SameCase {
    std::string a;
    std::string b;
    bool same;
    bool link;
  };
  // Sameness goes by the file and not by its path or content: a and its hard link are one, while a
  // and b, equal in content, are two. A missing name is not even the same as itself, since there
  // is no file to compare.
  const SameCase cases[] = {
      {"a", "a", true, false},
      {"a", "sub/../a", true, false},
      {"a", "second name", true, false},
      {"a", "b", false, false},
      {"sub", "sub/.", true, false},
      {"a", "missing", false, false},
      {"missing", "missing", false, false},
      {"sub/link", "a", true, true},
  };
  for (const SameCase& testCase : cases) {
    if (testCase.link && !links) continue;
    EXPECT_EQ(FileSystem::isSameFile(dir.file(testCase.a).c_str(), dir.file(testCase.b).c_str()),
              testCase.same)
        << testCase.a << " and " << testCase.b;
  }
}

}  // namespace
