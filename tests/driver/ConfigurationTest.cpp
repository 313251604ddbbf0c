/*
 * Checks how a configuration file turns into settings: which spellings of numbers and keys count,
 * which entries reach the ignore list, where long text is cut and what an unreadable file leaves
 * behind. The reading tests put a config.xml into a temporary folder, have it read in process and
 * compare the settings afterwards. Well-formed files name that same folder as their save path, so
 * it exists when they are read. Two more tests call the save folder probe directly and then look
 * at what the folder holds.
 */
#include "driver/Configuration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/Settings.h"
#include "support/console/ConsoleCapture.h"
#include "support/files/TempDir.h"

namespace {

// Reads a config.xml whose save path is the temporary folder itself. Only
// configurations without a fault are read in process: a fault waits for a key.
class ConfigurationTest : public ::testing::Test {
 protected:
  bool read(const std::string& keys) {
    dir_.write("config.xml",
               "<config><savepath>" + dir_.path() + "</savepath>" + keys + "</config>");
    const bool settled = Configuration::readConfiguration(console_.console(), settings_,
                                                          dir_.file("config.xml").c_str());
    // A settled reading says nothing.
    EXPECT_EQ(console_.take(), "") << keys;
    return settled;
  }

  // Copies the entries in their order, duplicates included, so that one comparison covers content,
  // order and count.
  std::vector<std::string> ignoreList() const {
    return {settings_.getIgnoreList().begin(), settings_.getIgnoreList().end()};
  }

  TempDir dir_;
  ConsoleCapture console_;
  Settings settings_;
};

struct NumberCase {
  const char* text;
  unsigned expected;
};

TEST_F(ConfigurationTest, NumberKeysReadAsUnsignedOrKeepDefault) {
  // 0x3C counts as hexadecimal, 3*16+12 = 60, and 074 as octal, 7*8+4 = 60; read as decimal they
  // would give 0 and 74. 2147483648 is one above the largest signed 32-bit value and keeps the
  // default of 60, while 0 is a value of its own.
  const NumberCase cases[] = {
      {"abc", 60},   {"-5", 60},         {"0x3C", 60}, {"074", 60}, {"90 seconds", 90},
      {" 120", 120}, {"2147483648", 60}, {"0", 0},     {"", 60},
  };
  for (const NumberCase& testCase : cases) {
    // New settings for each row: after " 120" a reused object would still hold 120, and the
    // overflowing row could not show the default.
    Settings fresh;
    TempDir dir;
    dir.write("config.xml", "<c><url>u</url><savepath>" + dir.path() + "</savepath><frequency>" +
                                testCase.text + "</frequency></c>");
    ASSERT_TRUE(
        Configuration::readConfiguration(console_.console(), fresh, dir.file("config.xml").c_str()))
        << testCase.text;
    EXPECT_EQ(fresh.frequency, testCase.expected) << testCase.text;
  }
}

TEST_F(ConfigurationTest, KeysFoundInAnyCaseFirstOccurrenceCounts) {
  ASSERT_TRUE(
      read("<URL>http://first/feed</URL><url>http://second/feed</url><FullCheckFrequency>3"
           "</FullCheckFrequency><DOWNLOADSPERUPDATEMAX>0x10</DOWNLOADSPERUPDATEMAX>"
           "<frequency>600</frequency><frequency>0</frequency>"));
  // Every number expected here differs from its default (60, 10 and 0), so a key that was not
  // found would show.
  EXPECT_STREQ(settings_.feedUrl, "http://first/feed");
  EXPECT_EQ(settings_.frequency, 600u);
  EXPECT_EQ(settings_.fullCheckFrequency, 3u);
  EXPECT_EQ(settings_.downloadsPerUpdateMax, 16u);
  EXPECT_EQ(settings_.savePath, dir_.path());
}

TEST_F(ConfigurationTest, IgnoreEntriesOnlyFromChildrenNamedExactlyMap) {
  ASSERT_TRUE(
      read("<url>u</url><ignore><MAP>upper</MAP><map>one.map</map><maps>plural</maps>"
           "<map></map><ma>short</ma><map>one.map</map><other><map>deep</map></other></ignore>"
           "<ignore><map>second ignore element</map></ignore>"));
  // The empty element and the repeated name both stay in the list. Left out are the other case,
  // the longer and the shorter name, the nested map and the whole second ignore element.
  EXPECT_EQ(ignoreList(), (std::vector<std::string>{"one.map", "", "one.map"}));
}

TEST_F(ConfigurationTest, TextValuesAreCutToTheirBuffersAndNotTrimmed) {
  std::string longUrl(600, 'u');
  std::string longName(300, 'n');
  ASSERT_TRUE(read("<url>" + longUrl + "</url><ignore><map>" + longName + "</map></ignore>"));
  // Of 600 characters 511 remain, and of the 300 in the map name 259. The cut is no fault: the
  // reading still settles and prints nothing.
  EXPECT_EQ(std::string(settings_.feedUrl), longUrl.substr(0, 511));
  EXPECT_EQ(ignoreList(), (std::vector<std::string>{longName.substr(0, 259)}));

  Settings blank;
  dir_.write("config.xml", "<c><url> </url><savepath>" + dir_.path() + "</savepath></c>");
  ASSERT_TRUE(
      Configuration::readConfiguration(console_.console(), blank, dir_.file("config.xml").c_str()));
  EXPECT_STREQ(blank.feedUrl, " ");
}

TEST_F(ConfigurationTest, UnreadableFilesLeaveTheDefaults) {
  // In order: no file, an empty file, a root element that is never closed, and plain text.
  const char* files[] = {nullptr, "", "<config><url>http://h/f</url>", "not xml at all"};
  for (const char* content : files) {
    TempDir dir;
    if (content != nullptr) dir.write("config.xml", content);
    Settings settings;
    ASSERT_TRUE(Configuration::readConfiguration(console_.console(), settings,
                                                 dir.file("config.xml").c_str()))
        << (content ? content : "(no file)");
    // The third file does hold a url before it breaks off, so an empty feedUrl shows that nothing
    // is taken from a document that fails to parse.
    EXPECT_STREQ(settings.feedUrl, "") << (content ? content : "(no file)");
    EXPECT_EQ(settings.frequency, 60u);
    EXPECT_EQ(settings.fullCheckFrequency, 10u);
    EXPECT_EQ(settings.downloadsPerUpdateMax, 0u);
    EXPECT_TRUE(settings.getIgnoreList().empty());
  }
}

TEST_F(ConfigurationTest, ProbeLeavesAnExistingTempFileAlone) {
  dir_.write("temp.dat", "operator's own file");
  EXPECT_TRUE(Configuration::probeSaveDirectory(dir_.path().c_str()));
  EXPECT_EQ(dir_.read("temp.dat"), "operator's own file");
  // The probe must also leave no file of its own behind.
  EXPECT_EQ(dir_.listing(), "temp.dat\n");
}

TEST_F(ConfigurationTest, ProbeFailsWhereNoFileCanBeMade) {
  dir_.write("plain-file", "x");
  EXPECT_FALSE(Configuration::probeSaveDirectory(dir_.file("missing").c_str()));
  EXPECT_FALSE(Configuration::probeSaveDirectory(dir_.file("plain-file").c_str()));
  EXPECT_TRUE(Configuration::probeSaveDirectory(dir_.path().c_str()));
  // The listing shows that the failed probes did not create the missing folder and that the
  // successful one cleaned up.
  EXPECT_EQ(dir_.listing(), "plain-file\n");
}

}  // namespace
