#include "updater/FeedItemRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TempDir.h"
#include "support/WorkingDirectory.h"

namespace {

TEST(FeedItemRulesTest, TellsWhyATitleNamesNoMap) {
  const char* const NotAFile = FeedItemRules::TitleNotAFile;
  struct Case {
    std::string title;
    const char* reason;  // null: a fine title
  };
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
    EXPECT_EQ(reason == nullptr ? "" : reason,
              std::string(testCase.reason == nullptr ? "" : testCase.reason))
        << testCase.title;
  }
}

TEST(FeedItemRulesTest, APathOf511BytesFits) {
  EXPECT_EQ(FeedItemRules::checkMapPath(300, 210), nullptr);
  EXPECT_STREQ(FeedItemRules::checkMapPath(300, 211), FeedItemRules::PathTooLong);
}

TEST(FeedItemRulesTest, AnItemToFetchNeedsAFittingLinkAndWellFormedChecks) {
  FeedItems::Item item = {};
  item.linkLength = 254;
  EXPECT_EQ(FeedItemRules::checkFetch(item), nullptr);
  item.hasSha256 = item.hasSize = true;
  EXPECT_EQ(FeedItemRules::checkFetch(item), nullptr);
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
  const Case cases[] = {
      {"./config.xml", ".", true},      {work.file("CONFIG.xml"), work.path(), true},
      {"./autoupdate.xml", ".", true},  {maps + "/temp.dat", maps, true},
      {maps + "/TEMP.DAT", maps, true}, {maps + "/config.xml", maps, false},
      {"./temp.dat.map", ".", false},
  };
  for (const Case& testCase : cases) {
    EXPECT_EQ(FeedItemRules::namesOwnFile(testCase.mapPath.c_str(), testCase.savePath),
              testCase.own)
        << testCase.mapPath;
  }
  for (const char* name : {"config.xml", "AutoUpdate.XML", "temp.dat"}) {
    EXPECT_TRUE(FeedItemRules::isOwnFileName(name)) << name;
  }
  EXPECT_FALSE(FeedItemRules::isOwnFileName("config.xml.map"));
  EXPECT_EQ(FeedItemRules::listedName("Sub\\Dir/Map.XML"), "map.xml");
}

}  // namespace
