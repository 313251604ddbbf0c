/*
 * These tests pin down which feed items may become files in the save folder. The check functions
 * return null when an item passes and otherwise a fixed reason text, which describePassOver turns
 * into the line shown to the user. The title is judged by itself, then the length of the path made
 * from it, then whether that path is one of the program's own files; checkFetch judges the link
 * and the checks of an item to be downloaded. makeMapPath relies on checkMapPath having accepted
 * the lengths first.
 */
#include "updater/FeedItemRules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files/TempDir.h"
#include "support/files/WorkingDirectory.h"

namespace {

TEST(FeedItemRulesTest, TellsWhyATitleNamesNoMap) {
  const char* const NotAFile = FeedItemRules::TitleNotAFile;
  struct Case {
    std::string title;
    const char* reason;  // null: a fine title
  };
  // Dots are refused only where a part of the path starts with them and has no real name:
  // "a..b.map" passes, ".. /x" does not. A lone byte such as \xe9 is not valid UTF-8 and is
  // treated like a control character. Some literals are split because a hex escape takes in each
  // hex digit that follows: \x85b would be one escape.
  const Case cases[] = {
      {"a.map", nullptr},
      {"sub/inner.map", nullptr},
      {"a..b.map", nullptr},
      {".hidden", nullptr},
      {"Fj\xc3\xb6rd Pass.map", nullptr},
      {std::string(254, 'n'), nullptr},
      {std::string(255, 'n'), FeedItemRules::TitleTooLong},
      // Too long comes first: a long title is not examined further.
      {std::string(300, '.'), FeedItemRules::TitleTooLong},
      {"", NotAFile},
      {".", NotAFile},
      {"..", NotAFile},
      {"...", NotAFile},
      {".. /x", NotAFile},
      {"../x", NotAFile},
      {"a\\..\\x", NotAFile},
      {"/x", NotAFile},
      {"\\x", NotAFile},
      {"C:x", NotAFile},
      {"z:\\x", NotAFile},
      {"a//b", NotAFile},
      {"a/", NotAFile},
      {"a\nb", FeedItemRules::TitleHasControl},
      {"a\x1b[2Jb", FeedItemRules::TitleHasControl},
      {"a\xc2\x85"
       "b",
       FeedItemRules::TitleHasControl},
      {"caf\xe9", FeedItemRules::TitleHasControl},
      // U+202E and U+FEFF: the feed host's tool refuses them as the program does.
      {"a\xe2\x80\xae"
       "b.map",
       FeedItemRules::TitleHidesDirection},
      {"\xef\xbb\xbf"
       "a.map",
       FeedItemRules::TitleHidesDirection},
  };
  for (const Case& testCase : cases) {
    const char* reason = FeedItemRules::checkTitle(testCase.title.c_str(), testCase.title.size());
    // Null becomes an empty string on both sides, so the texts are compared and a failure prints
    // readable reasons.
    EXPECT_EQ(reason == nullptr ? "" : reason,
              std::string(testCase.reason == nullptr ? "" : testCase.reason))
        << testCase.title;
  }
}

TEST(FeedItemRulesTest, APathOf511BytesFits) {
  // The slash counts too: 300 + 1 + 210 is 511, and one more byte of title is too much.
  EXPECT_EQ(FeedItemRules::checkMapPath(300, 210), nullptr);
  EXPECT_STREQ(FeedItemRules::checkMapPath(300, 211), FeedItemRules::PathTooLong);
}

TEST(FeedItemRulesTest, AnItemToFetchNeedsAFittingLinkAndWellFormedChecks) {
  FeedItems::Item item = {};
  // 254 bytes is the longest link accepted. The item has no checks at this point, which is fine
  // because they are optional.
  item.linkLength = 254;
  EXPECT_EQ(FeedItemRules::checkFetch(item), nullptr);
  item.hasSha256 = item.hasSize = true;
  EXPECT_EQ(FeedItemRules::checkFetch(item), nullptr);
  // From here each step adds a fault and keeps the earlier ones, which shows the order of
  // judgement: first the link, then sha256, then size. A malformed value is marked as bad and not
  // as present.
  item.badSize = true;
  item.hasSize = false;
  EXPECT_STREQ(FeedItemRules::checkFetch(item), FeedItemRules::SizeMalformed);
  item.badSha256 = true;
  item.hasSha256 = false;
  EXPECT_STREQ(FeedItemRules::checkFetch(item), FeedItemRules::Sha256Malformed);
  item.linkLength = 255;
  EXPECT_STREQ(FeedItemRules::checkFetch(item), FeedItemRules::LinkTooLong);
}

TEST(FeedItemRulesTest, ThePassOverLineShowsTheTitleEscaped) {
  EXPECT_EQ(FeedItemRules::describePassOver("../a.map", FeedItemRules::TitleNotAFile),
            "Not downloading ../a.map: title names no file in the save folder");
  // The line break in the title is escaped, so the message stays on one line.
  EXPECT_EQ(FeedItemRules::describePassOver("a\nb", FeedItemRules::TitleHasControl),
            "Not downloading a\\x0Ab: title holds a control character");
  EXPECT_EQ(FeedItemRules::describePassOver("", FeedItemRules::TitleNotAFile),
            "Not downloading an item without a title");
}

TEST(FeedItemRulesTest, KnowsTheProgramsOwnFiles) {
  TempDir work;
  WorkingDirectory inWork(work.path());
  work.write("config.xml", "<config/>");
  const std::string maps = work.file("maps");
  std::filesystem::create_directory(maps);
  struct Case {
    std::string mapPath;
    std::string savePath;
    bool own;
  };
  // config.xml and autoupdate.xml belong to the working folder, temp.dat and its numbered forms to
  // the save folder, so maps/config.xml is free for a map. The suffix goes up to 99; temp.dat.100
  // is an ordinary name. Letter case is ignored, and most of these files do not exist: the name
  // alone decides.
  const Case cases[] = {
      {"./config.xml", ".", true},         {work.file("CONFIG.xml"), work.path(), true},
      {"./autoupdate.xml", ".", true},     {maps + "/temp.dat", maps, true},
      {maps + "/TEMP.DAT", maps, true},    {maps + "/config.xml", maps, false},
      {"./temp.dat.map", ".", false},      {maps + "/temp.dat.7", maps, true},
      {maps + "/Temp.Dat.99", maps, true}, {maps + "/temp.dat.100", maps, false},
      {"./temp.dat.1", ".", true},         {work.file("temp.dat.1"), maps, false},
  };
  for (const Case& testCase : cases) {
    EXPECT_EQ(FeedItemRules::namesOwnFile(testCase.mapPath.c_str(), testCase.savePath),
              testCase.own)
        << testCase.mapPath;
  }
  // isOwnFileName gets no folder and judges the bare name, so it is stricter than namesOwnFile:
  // config.xml is refused wherever it would go.
  for (const char* name : {"config.xml", "AutoUpdate.XML", "temp.dat", "TEMP.DAT.12"}) {
    EXPECT_TRUE(FeedItemRules::isOwnFileName(name)) << name;
  }
  EXPECT_FALSE(FeedItemRules::isOwnFileName("config.xml.map"));
  EXPECT_FALSE(FeedItemRules::isOwnFileName("temp.dat.map"));
  // Both kinds of slash separate folders; the last part is kept and put in lower case.
  EXPECT_EQ(FeedItemRules::listedName("Sub\\Dir/Map.XML"), "map.xml");
}

// The map path is the save path, a slash and the title, whatever the
// platform's own separator; it fills its buffer up to the last byte.
TEST(FeedItemRulesTest, MakesTheMapPathWithAForwardSlash) {
  struct Case {
    std::string savePath;
    std::string title;
    std::string mapPath;
  };
  // "maps" has 4 bytes and the slash 1, so 506 bytes of title make a path of exactly 511.
  const std::string longTitle(510 - 4, 't');
  // The slash is added even when the save path already ends in one, as "//c.map" shows, and
  // backslashes stay as they are.
  const Case cases[] = {
      {"maps", "a.map", "maps/a.map"},
      {"C:\\srv\\maps", "sub\\b.map", "C:\\srv\\maps/sub\\b.map"},
      {"/", "c.map", "//c.map"},
      {"maps", longTitle, "maps/" + longTitle},
  };
  for (const Case& testCase : cases) {
    // This has to stop the test on failure, because makeMapPath is not told the size of the buffer
    // it fills.
    ASSERT_EQ(FeedItemRules::checkMapPath(testCase.savePath.size(), testCase.title.size()), nullptr)
        << testCase.mapPath;
    char mapPath[FeedLimits::MaxMapPathBytes + 1];
    // The filling shows whether makeMapPath ends the path itself: without a closing zero byte, a
    // short path would be followed by x's.
    std::memset(mapPath, 'x', sizeof mapPath);
    FeedItemRules::makeMapPath(testCase.savePath, testCase.title.c_str(), testCase.title.size(),
                               mapPath);
    EXPECT_EQ(std::string(mapPath), testCase.mapPath) << testCase.mapPath;
  }
  EXPECT_STREQ(FeedItemRules::checkMapPath(4, longTitle.size() + 1), FeedItemRules::PathTooLong);
}

// A download's target may name none of the program's files: the fixed ones,
// and those handed in (the configuration elsewhere, the status file).
TEST(FeedItemRulesTest, RefusesATargetThatIsOneOfTheProgramsFiles) {
  TempDir work;
  WorkingDirectory inWork(work.path());
  const std::string maps = work.file("maps");
  std::filesystem::create_directories(maps + "/etc");
  work.write("maps/etc/settings.xml", "<config/>");
  // The status file is listed but not created, and is refused all the same.
  const std::vector<std::string> others = {maps + "/etc/settings.xml", maps + "/status.prom"};
  struct Case {
    std::string mapPath;
    const char* reason;
  };
  // A listed file is matched by its whole path without regard to case, so etc/SETTINGS.XML is
  // refused while etc/status.prom, the same name in another folder, is allowed. temp.dat is
  // refused without being listed.
  const Case cases[] = {
      {maps + "/a.map", nullptr},
      {maps + "/etc/settings.xml", FeedItemRules::TitleNamesOwnFile},
      {maps + "/etc/SETTINGS.XML", FeedItemRules::TitleNamesOwnFile},
      {maps + "/status.prom", FeedItemRules::TitleNamesOwnFile},
      {maps + "/temp.dat", FeedItemRules::TitleNamesOwnFile},
      {maps + "/etc/status.prom", nullptr},
  };
  for (const Case& testCase : cases) {
    const char* reason = FeedItemRules::checkTarget(testCase.mapPath.c_str(), maps, others);
    EXPECT_EQ(reason == nullptr ? "" : reason,
              std::string(testCase.reason == nullptr ? "" : testCase.reason))
        << testCase.mapPath;
  }
  // Without the list the same path is an ordinary target, so the refusal above came from the list
  // alone.
  EXPECT_EQ(FeedItemRules::checkTarget((maps + "/etc/settings.xml").c_str(), maps, {}), nullptr);
}

}  // namespace
