/*
 * Checks the splitting and joining of paths as plain text; the tests touch no file system. Each
 * table holds the result for platforms where only '/' separates and, where it differs, a second
 * one for Windows. BackslashSeparates picks the column at run time, so the same rows serve both
 * builds.
 */
#include "platform/PathNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A backslash separates on Windows only; elsewhere it is a letter of a name.
#ifdef _WIN32
constexpr bool BackslashSeparates = true;
#else
constexpr bool BackslashSeparates = false;
#endif

struct SplitCase {
  const char* path;
  const char* folder;  // on a platform where only '/' separates
  const char* name;
  const char* windowsFolder;  // where '\\' separates too; null: as above
  const char* windowsName;
};

// The cut is at the last separator, and only that one is dropped: "a//b" gives "a/" and "b". A
// path without a separator has the folder ".", while one whose only separator comes first keeps
// "/", so a root path does not turn into a relative one.
TEST(PathNamesTest, SplitsAPathIntoItsFolderAndItsName) {
  const SplitCase cases[] = {
      {"dust_canyon.map", ".", "dust_canyon.map", nullptr, nullptr},
      {"maps/dust_canyon.map", "maps", "dust_canyon.map", nullptr, nullptr},
      {"/srv/maps/dust_canyon.map", "/srv/maps", "dust_canyon.map", nullptr, nullptr},
      {"/config.xml", "/", "config.xml", nullptr, nullptr},
      {"maps/", "maps", "", nullptr, nullptr},
      {"/", "/", "", nullptr, nullptr},
      {"", ".", "", nullptr, nullptr},
      {"a//b", "a/", "b", nullptr, nullptr},
      {"./x.map", ".", "x.map", nullptr, nullptr},
      {"maps\\dust_canyon.map", ".", "maps\\dust_canyon.map", "maps", "dust_canyon.map"},
      {"C:\\srv\\maps/x.map", "C:\\srv\\maps", "x.map", nullptr, nullptr},
      {"C:\\srv/maps\\x.map", "C:\\srv", "maps\\x.map", "C:\\srv/maps", "x.map"},
      {"\\x.map", ".", "\\x.map", "/", "x.map"},
  };
  for (const SplitCase& testCase : cases) {
    // With a null windowsFolder both Windows fields are ignored. For "C:\\srv/maps\\x.map" the
    // columns differ because the last separator is the backslash on Windows and the slash
    // elsewhere.
    const bool windows = BackslashSeparates && testCase.windowsFolder != nullptr;
    const std::string folder = windows ? testCase.windowsFolder : testCase.folder;
    const std::string name = windows ? testCase.windowsName : testCase.name;
    EXPECT_EQ(PathNames::folderOf(testCase.path), folder) << testCase.path;
    EXPECT_EQ(PathNames::nameOf(testCase.path), name) << testCase.path;
    // nameStart is an index into the path and must agree with nameOf. For "maps/" it is 5, the
    // length itself, which substr accepts and answers with an empty string.
    EXPECT_EQ(std::string(testCase.path).substr(PathNames::nameStart(testCase.path)), name)
        << testCase.path;
  }
}

struct JoinCase {
  const char* folder;
  const char* name;
  const char* joined;
  const char* windowsJoined;  // null: as above
};

// A separator is added unless the folder already ends in one for this platform. An empty folder
// gets one too, giving "/x.map", so the current folder has to be passed as ".".
TEST(PathNamesTest, JoinsAFolderAndANameWithOneSeparator) {
  const JoinCase cases[] = {
      {"maps", "x.map", "maps/x.map", nullptr},
      {"maps/", "x.map", "maps/x.map", nullptr},
      {"/", "x.map", "/x.map", nullptr},
      {"", "x.map", "/x.map", nullptr},
      {".", "config.xml", "./config.xml", nullptr},
      {"C:\\maps\\", "x.map", "C:\\maps\\/x.map", "C:\\maps\\x.map"},
      {"C:\\maps", "x.map", "C:\\maps/x.map", nullptr},
  };
  for (const JoinCase& testCase : cases) {
    const char* joined = BackslashSeparates && testCase.windowsJoined != nullptr
                             ? testCase.windowsJoined
                             : testCase.joined;
    EXPECT_EQ(PathNames::join(testCase.folder, testCase.name), joined)
        << testCase.folder << " + " << testCase.name;
  }
}

// isSeparator follows the platform, whereas isAnySeparator accepts the backslash everywhere. The
// colon counts for neither, even on Windows, where it follows a drive letter.
TEST(PathNamesTest, TellsThisPlatformsSeparatorsFromEveryPlatforms) {
  EXPECT_TRUE(PathNames::isSeparator('/'));
  EXPECT_EQ(PathNames::isSeparator('\\'), BackslashSeparates);
  EXPECT_TRUE(PathNames::isAnySeparator('/'));
  EXPECT_TRUE(PathNames::isAnySeparator('\\'));
  for (char c : std::string("a.:_- ")) {
    EXPECT_FALSE(PathNames::isSeparator(c)) << c;
    EXPECT_FALSE(PathNames::isAnySeparator(c)) << c;
  }
}

}  // namespace
