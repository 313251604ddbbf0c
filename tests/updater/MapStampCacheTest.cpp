#include "updater/MapStampCache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/FileSystem.h"
#include "support/files/FileTimes.h"
#include "support/files/TempDir.h"
#include "support/files/WorkingDirectory.h"
#include "updater/FeedUpdater.h"

namespace {

constexpr int64_t Second = 1000000000;
// 2001-09-09, long before any test runs.
constexpr int64_t PastSeconds = 1000000000;
constexpr long PastNanoseconds = 123456789;

std::string stampedMap(const std::string& version) {
  return "<map><meta><version>" + version + "</version></meta><data>local</data></map>";
}

void setModifiedTime(const std::string& path, int64_t seconds, long nanoseconds) {
  ASSERT_TRUE(setFileModifiedTime(path, seconds, nanoseconds)) << path;
}

void touch(const std::string& path) { ASSERT_TRUE(touchFile(path)) << path; }

FileIdentity identityOf(const std::string& path) {
  FileIdentity identity;
  EXPECT_TRUE(FileSystem::getFileIdentity(path.c_str(), &identity)) << path;
  return identity;
}

// Overwrites the bytes at `offset` without changing the file's size or inode.
void overwriteInPlace(const std::string& path, long offset, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(file, nullptr) << path;
  ASSERT_EQ(std::fseek(file, offset, SEEK_SET), 0);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  ASSERT_EQ(std::fclose(file), 0);
}

// Writes `content` beside `path` and renames it over `path`, as a download does;
// the new file gets the modification time `seconds`.`nanoseconds`.
void replaceByRename(const std::string& path, const std::string& content, int64_t seconds,
                     long nanoseconds) {
  const std::string staged = path + ".new";
  writeFile(staged, content);
  setModifiedTime(staged, seconds, nanoseconds);
  std::error_code error;
  // std::rename of the Windows C library does not replace an existing file.
  std::filesystem::rename(staged, path, error);
  ASSERT_FALSE(error) << error.message();
}

// A cache over the real stamp reader that counts its reads, on a clock the
// test sets. Each test has one map, "map.xml", in a folder of its own.
class MapStampCacheTest : public ::testing::Test {
 protected:
  MapStampCache makeCache() {
    return MapStampCache(
        [this](const char* path) {
          ++reads_;
          return FeedUpdater::readMapVersion(path);
        },
        [this] { return now_; });
  }

  // A map stamped 7, modified long ago and changed (ctime) just now.
  void writeOldMap() {
    dir_.write("map.xml", stampedMap("7"));
    setModifiedTime(path_, PastSeconds, PastNanoseconds);
  }

  // The clock of a check made `seconds` after the map's last change.
  void setClockAfterLastChange(int64_t nanoseconds) {
    const FileIdentity identity = identityOf(path_);
    now_ = std::max(identity.modifiedTime, identity.changedTime) + nanoseconds;
  }

  int reread() const { return FeedUpdater::readMapVersion(path_.c_str()); }

  TempDir dir_;
  const std::string path_ = dir_.file("map.xml");
  int64_t now_ = 0;
  int reads_ = 0;
};

TEST_F(MapStampCacheTest, AnUnchangedMapIsReadOnce) {
  writeOldMap();
  setClockAfterLastChange(10 * Second);
  MapStampCache cache = makeCache();
  for (int check = 0; check < 3; ++check) {
    EXPECT_EQ(cache.readStamp(path_.c_str()), 7) << "check " << check;
  }
  EXPECT_EQ(reads_, 1);
  EXPECT_EQ(cache.getEntryCount(), 1u);
}

TEST_F(MapStampCacheTest, AnEntryRecordedTooSoonAfterTheLastChangeIsNotTrusted) {
  struct Case {
    int64_t recordedAfterChange;  // nanoseconds; negative: the file's time lies ahead
    int readsOfThreeChecks;
  };
  const Case cases[] = {
      {2 * Second, 1}, {2 * Second - 1, 3}, {0, 3}, {-10 * Second, 3}, {3600 * Second, 1},
  };
  for (const Case& testCase : cases) {
    writeOldMap();
    setClockAfterLastChange(testCase.recordedAfterChange);
    reads_ = 0;
    MapStampCache cache = makeCache();
    for (int check = 0; check < 3; ++check) {
      EXPECT_EQ(cache.readStamp(path_.c_str()), 7) << testCase.recordedAfterChange;
    }
    EXPECT_EQ(reads_, testCase.readsOfThreeChecks) << testCase.recordedAfterChange;
  }
}

TEST_F(MapStampCacheTest, ALaterModificationTimeCountsAsTheLastChange) {
  // A modification time ahead of the change time (set by a tool, or a clock
  // set back since) must be far enough behind the clock too.
  dir_.write("map.xml", stampedMap("7"));
  const FileIdentity written = identityOf(path_);
  const int64_t ahead = written.changedTime + 100 * Second;
  setModifiedTime(path_, ahead / Second, static_cast<long>(ahead % Second));
  const FileIdentity identity = identityOf(path_);
  ASSERT_GT(identity.modifiedTime, identity.changedTime);
  now_ = identity.changedTime + 10 * Second;
  MapStampCache cache = makeCache();
  cache.readStamp(path_.c_str());
  EXPECT_EQ(cache.readStamp(path_.c_str()), 7);
  EXPECT_EQ(reads_, 2);
}

// Each change between two checks, on an entry that was trusted: the second
// check gives what a fresh read gives, and reads the file again to know it.
TEST_F(MapStampCacheTest, EveryChangeBetweenTwoChecksIsSeen) {
  struct Case {
    const char* change;
    std::function<void(const std::string& path)> apply;
    int expected;
  };
  const Case cases[] = {
      {"replaced", [](const std::string& path) { replaceByRename(path, stampedMap("12"), 1, 0); },
       12},
      {"replaced within the same second (same size and time)",
       [](const std::string& path) {
         replaceByRename(path, stampedMap("8"), PastSeconds, PastNanoseconds);
       },
       8},
      {"edited in place with the same size",
       [](const std::string& path) {
         overwriteInPlace(path, static_cast<long>(stampedMap("7").find('7')), "8");
       },
       8},
      {"stamp removed in place with the same size",
       [](const std::string& path) { overwriteInPlace(path, 6, "xxxx"); },
       FeedUpdater::MapVersionNoStamp},
      {"touched", [](const std::string& path) { touch(path); }, 7},
      {"removed", [](const std::string& path) { ASSERT_EQ(std::remove(path.c_str()), 0); },
       FeedUpdater::MapVersionNoFile},
      {"emptied", [](const std::string& path) { std::filesystem::resize_file(path, 0); },
       FeedUpdater::MapVersionNoStamp},
      {"replaced by a folder",
       [](const std::string& path) {
         ASSERT_EQ(std::remove(path.c_str()), 0);
         ASSERT_TRUE(std::filesystem::create_directory(path));
       },
       FeedUpdater::readMapVersion("/")},
  };
  for (const Case& testCase : cases) {
    TempDir dir;
    const std::string path = dir.file("map.xml");
    writeFile(path, stampedMap("7"));
    setModifiedTime(path, PastSeconds, PastNanoseconds);
    const FileIdentity identity = identityOf(path);
    now_ = identity.changedTime + 10 * Second;
    reads_ = 0;
    MapStampCache cache = makeCache();
    EXPECT_EQ(cache.readStamp(path.c_str()), 7) << testCase.change;

    testCase.apply(path);
    EXPECT_EQ(cache.readStamp(path.c_str()), testCase.expected) << testCase.change;
    EXPECT_EQ(cache.readStamp(path.c_str()), FeedUpdater::readMapVersion(path.c_str()))
        << testCase.change;
    EXPECT_GE(reads_, 2) << testCase.change;
  }
}

// Changes that leave size, inode and modification time as they were: only the
// change time, within the same tick of the file clock, tells them apart, so
// only the distrust of young entries keeps the answer right. On the real clock.
TEST_F(MapStampCacheTest, ChangesThatOnlyTheChangeTimeShowsAreSeen) {
  struct Case {
    const char* change;
    std::function<void(const std::string& path)> apply;
    int expected;
  };
  const Case cases[] = {
      {"edited in place, old modification time put back",
       [](const std::string& path) {
         overwriteInPlace(path, static_cast<long>(stampedMap("7").find('7')), "8");
         setModifiedTime(path, PastSeconds, PastNanoseconds);
       },
       8},
      {"removed and written anew with the same size and time",
       [](const std::string& path) {
         ASSERT_EQ(std::remove(path.c_str()), 0);
         writeFile(path, stampedMap("9"));
         setModifiedTime(path, PastSeconds, PastNanoseconds);
       },
       9},
  };
  for (const Case& testCase : cases) {
    TempDir dir;
    const std::string path = dir.file("map.xml");
    writeFile(path, stampedMap("7"));
    setModifiedTime(path, PastSeconds, PastNanoseconds);
    MapStampCache cache(&FeedUpdater::readMapVersion);
    EXPECT_EQ(cache.readStamp(path.c_str()), 7) << testCase.change;
    testCase.apply(path);
    EXPECT_EQ(cache.readStamp(path.c_str()), testCase.expected) << testCase.change;
  }
}

TEST_F(MapStampCacheTest, AMapMadeUnreadableIsSeen) {
#ifdef _WIN32
  GTEST_SKIP() << "takes the read permission away with chmod; Windows has no mode bits";
#else
  if (geteuid() == 0) GTEST_SKIP() << "root reads a file whatever its permissions";
  // On the real clock: chmod changes the change time only.
  writeOldMap();
  MapStampCache cache(&FeedUpdater::readMapVersion);
  EXPECT_EQ(cache.readStamp(path_.c_str()), 7);
  ASSERT_EQ(chmod(path_.c_str(), 0), 0);
  EXPECT_EQ(cache.readStamp(path_.c_str()), FeedUpdater::MapVersionNoFile);
  EXPECT_EQ(cache.getEntryCount(), 0u);
#endif
}

TEST_F(MapStampCacheTest, AMapThatCannotBeOpenedIsNotRemembered) {
#ifdef _WIN32
  GTEST_SKIP() << "takes the read permission away with chmod; Windows has no mode bits";
#else
  if (geteuid() == 0) GTEST_SKIP() << "root reads a file whatever its permissions";
  writeOldMap();
  ASSERT_EQ(chmod(path_.c_str(), 0), 0);
  setClockAfterLastChange(10 * Second);
  MapStampCache cache = makeCache();
  EXPECT_EQ(cache.readStamp(path_.c_str()), FeedUpdater::MapVersionNoFile);
  EXPECT_EQ(cache.getEntryCount(), 0u);
  // Even when giving the permission back fell into the same tick.
  ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
  EXPECT_EQ(cache.readStamp(path_.c_str()), 7);
#endif
}

TEST_F(MapStampCacheTest, AMissingMapIsNotRemembered) {
  MapStampCache cache = makeCache();
  EXPECT_EQ(cache.readStamp(path_.c_str()), FeedUpdater::MapVersionNoFile);
  EXPECT_EQ(cache.getEntryCount(), 0u);
  writeOldMap();
  setClockAfterLastChange(10 * Second);
  EXPECT_EQ(cache.readStamp(path_.c_str()), 7);
  EXPECT_EQ(reads_, 2);
}

TEST_F(MapStampCacheTest, AnUnstampedMapIsRemembered) {
  dir_.write("map.xml", "<map><meta></meta></map>");
  setModifiedTime(path_, PastSeconds, PastNanoseconds);
  setClockAfterLastChange(10 * Second);
  MapStampCache cache = makeCache();
  EXPECT_EQ(cache.readStamp(path_.c_str()), FeedUpdater::MapVersionNoStamp);
  EXPECT_EQ(cache.readStamp(path_.c_str()), FeedUpdater::MapVersionNoStamp);
  EXPECT_EQ(reads_, 1);
}

TEST_F(MapStampCacheTest, AForgottenMapIsReadAgain) {
  writeOldMap();
  setClockAfterLastChange(10 * Second);
  MapStampCache cache = makeCache();
  cache.readStamp(path_.c_str());
  cache.forget(path_.c_str());
  EXPECT_EQ(cache.getEntryCount(), 0u);
  EXPECT_EQ(cache.readStamp(path_.c_str()), 7);
  EXPECT_EQ(reads_, 2);
  cache.forget(dir_.file("other.xml").c_str());
  EXPECT_EQ(cache.getEntryCount(), 1u);
}

TEST_F(MapStampCacheTest, AWalkDropsTheMapsItDidNotMeet) {
  for (const char* name : {"a.xml", "b.xml", "c.xml"}) {
    dir_.write(name, stampedMap("7"));
    setModifiedTime(dir_.file(name), PastSeconds, PastNanoseconds);
  }
  now_ = identityOf(dir_.file("c.xml")).changedTime + 10 * Second;
  MapStampCache cache = makeCache();
  auto read = [&](const char* name) { return cache.readStamp(dir_.file(name).c_str()); };

  cache.beginWalk();
  for (const char* name : {"a.xml", "b.xml", "c.xml"}) read(name);
  cache.endWalk();
  EXPECT_EQ(cache.getEntryCount(), 3u);
  EXPECT_EQ(reads_, 3);

  cache.beginWalk();
  read("b.xml");
  cache.endWalk();
  EXPECT_EQ(cache.getEntryCount(), 1u);
  EXPECT_EQ(reads_, 3);

  // Outside a walk nothing is dropped.
  EXPECT_EQ(read("a.xml"), 7);
  EXPECT_EQ(read("b.xml"), 7);
  EXPECT_EQ(reads_, 4);
  EXPECT_EQ(cache.getEntryCount(), 2u);

  cache.beginWalk();
  cache.endWalk();
  EXPECT_EQ(cache.getEntryCount(), 0u);
}

// Keys inside the prefix drop it; a path outside it is never taken for one
// inside whose rest reads the same.
TEST_F(MapStampCacheTest, PathsInsideAndOutsideThePrefixKeepTheirOwnStamps) {
  std::filesystem::create_directory(dir_.file("maps"));
  const std::string inside = dir_.file("maps/map.xml");
  writeOldMap();
  writeFile(inside, stampedMap("3"));
  setModifiedTime(inside, PastSeconds, PastNanoseconds);
  setClockAfterLastChange(10 * Second);
  now_ += 10 * Second;
  MapStampCache cache = makeCache();
  cache.setPathPrefix(dir_.file("maps/"));
  // Relative to the working folder: the same text as the rest of the path
  // inside the prefix.
  WorkingDirectory workingDirectory(dir_.path());
  const std::string outside = "map.xml";
  for (int check = 0; check < 2; ++check) {
    EXPECT_EQ(cache.readStamp(inside.c_str()), 3) << "inside, check " << check;
    EXPECT_EQ(cache.readStamp(outside.c_str()), 7) << "outside, check " << check;
  }
  EXPECT_EQ(reads_, 2);
  EXPECT_EQ(cache.getEntryCount(), 2u);
  cache.forget(inside.c_str());
  EXPECT_EQ(cache.getEntryCount(), 1u);
  EXPECT_EQ(cache.readStamp(outside.c_str()), 7);
  EXPECT_EQ(reads_, 2);
}

}  // namespace
