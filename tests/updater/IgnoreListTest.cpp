#include "updater/IgnoreList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/AsciiCase.h"

namespace {

// The answer of a plain walk over the names, as the list was matched before.
bool matchesAny(const std::vector<const char*>& names, const char* title) {
  for (const char* name : names) {
    if (AsciiCase::equal(title, name)) return true;
  }
  return false;
}

TEST(IgnoreListTest, MatchesWholeNamesInAnyAsciiLetterCase) {
  const std::vector<const char*> names = {"Dust.xml",      "arena.xml",  "\xC3\x89t\xC3\xA9.xml",
                                          "\xC9t\xE9.xml", "a@b[c].xml", ""};
  struct Case {
    const char* title;
    bool ignored;
  };
  const Case cases[] = {
      {"Dust.xml", true},
      {"dust.XML", true},
      {"DUST.XML", true},
      {"ARENA.xml", true},
      {"Dust.xml2", false},  // the name is only a prefix of the title
      {"Dust", false},       // the title is only a prefix of the name
      {"my arena.xml", false},
      {" Dust.xml", false},
      {"", true},
      // UTF-8 and ISO-8859-1 letters are bytes that no folding touches.
      {"\xC3\x89t\xC3\xA9.xml", true},
      {"\xC3\x89T\xC3\xA9.XML", true},
      {"\xC3\xA9t\xC3\xA9.xml", false},
      {"\xC3\x89t\xC3\x89.xml", false},
      {"\xC9t\xE9.xml", true},
      {"\xE9t\xE9.xml", false},
      {"\xC9t\xC9.xml", false},
      // @ [ ] differ from ` { } by the letter-case bit but are not letters.
      {"a@b[c].xml", true},
      {"A@B[C].XML", true},
      {"a`b{c}.xml", false},
  };
  const IgnoreList list(names);
  for (const Case& testCase : cases) {
    EXPECT_EQ(list.contains(testCase.title), testCase.ignored) << testCase.title;
    EXPECT_EQ(list.contains(testCase.title), matchesAny(names, testCase.title)) << testCase.title;
  }
}

TEST(IgnoreListTest, ManyNamesGiveTheSameAnswersAsFew) {
  std::vector<std::string> storage;
  for (int i = 0; i < 10000; ++i) storage.push_back("Map" + std::to_string(i) + ".xml");
  std::vector<const char*> names;
  for (const std::string& name : storage) names.push_back(name.c_str());
  const IgnoreList list(names);
  struct Case {
    const char* title;
    bool ignored;
  };
  const Case cases[] = {{"map0.xml", true},      {"MAP9999.XML", true}, {"map5000.xml", true},
                        {"map10000.xml", false}, {"map.xml", false},    {"map01.xml", false}};
  for (const Case& testCase : cases) {
    EXPECT_EQ(list.contains(testCase.title), testCase.ignored) << testCase.title;
    EXPECT_EQ(list.contains(testCase.title), matchesAny(names, testCase.title)) << testCase.title;
  }
}

TEST(IgnoreListTest, KeepsItsOwnCopyOfTheNames) {
  std::string name = "dust.xml";
  const IgnoreList list({name.c_str()});
  name = "other.xm";
  EXPECT_TRUE(list.contains("Dust.xml"));
  EXPECT_FALSE(list.contains("other.xm"));
}

TEST(IgnoreListTest, AnEmptyListIgnoresNothing) {
  const IgnoreList list({});
  for (const char* title : {"", "dust.xml"}) EXPECT_FALSE(list.contains(title)) << title;
}

}  // namespace
