/*
 * Writes small config.xml files into temporary folders and compares what ConfigurationCheck
 * reports with the exact wording expected. Its check method returns whether the settings can be
 * used and collects the problems in a vector, while readStrictly prints to a console, here a
 * captured one in journal form. A problem need not make the settings unusable: misspelt elements
 * and unreadable numbers are listed and the answer stays true. The temporary paths are not known
 * beforehand, so the expected texts are completed when the tests run.
 */
#include "driver/ConfigurationCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/Settings.h"
#include "support/console/ConsoleCapture.h"
#include "support/files/TempDir.h"

namespace {

struct CheckCase {
  const char* name;
  // config.xml's content, "-" for none; "@" stands for the folder's path.
  std::string config;
  // Every problem, one a line, each after "<path>: ".
  std::string expected;
  bool usable;
};

// Looks from the front again after each replacement, so the path must not contain the placeholder
// character itself.
std::string substitute(std::string text, const std::string& path) {
  for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, path);
  return text;
}

// Ends in a line end because it stands in the table as one whole problem. The table turns it into
// a std::string so that the savepath line can be added to it.
const char* const MissingUrl =
    "Your config file, config.xml does not contain a 'url' tag. To create a valid feed url, "
    "visit " KORVEL_PROJECT_URL ".\n";

TEST(ConfigurationCheckTest, ListsEveryProblemAndTellsWhetherTheSettingsAreUsable) {
  const std::string good = "<url>http://h/f?x=1</url><savepath>@/maps</savepath>";
  // A frequency of 0 passes, but 5 is refused as below the minimum of 60. The row with the missing
  // save folder expects both of its problems, so the check must go on after the first one.
  const CheckCase cases[] = {
      {"good", "<config>" + good + "<frequency>0</frequency></config>", "", true},
      {"no file", "-", "no such file, or it cannot be read\n", false},
      {"not well-formed", "<config>\n<ur>http://h/f</url>\n</config>",
       "line 2: not well-formed XML (", false},
      {"no root", "<?xml version=\"1.0\"?>", "line 1: not well-formed XML (", false},
      {"no url, no savepath", "<config/>",
       std::string(MissingUrl) + "no 'savepath' element: maps would go to the file-system root\n",
       false},
      {"blank url", "<config><url></url><savepath>@/maps</savepath></config>",
       "Your config file contains a blank url tag. Please enter a valid feed url.\n", false},
      {"not http", "<config><url>ftp://h/f</url><savepath>@/maps</savepath></config>",
       "url 'ftp://h/f' is not http:// followed by a host\n", false},
      {"no host", "<config><url>http:///f</url><savepath>@/maps</savepath></config>",
       "url 'http:///f' is not http:// followed by a host\n", false},
      {"no scheme", "<config><url>h/f</url><savepath>@/maps</savepath></config>",
       "url 'h/f' is not http:// followed by a host\n", false},
      {"missing save folder",
       "<config><url>http://h/f</url><savepath>@/none</savepath><frequency>5</frequency>"
       "</config>",
       "Cannot write to the save directory specified (@/none). Please ensure it exists and that "
       "you have write access to it.\nThe frequency value specified in the config file is too "
       "low. Please increase it to a minimum of 60 seconds.\n",
       false},
      {"typos and unreadable numbers",
       "<config>" + good +
           "<savepth>x</savepth><frequncy>60</frequncy><fullcheckfrequency>-1"
           "</fullcheckfrequency><downloadsperupdatemax>many</downloadsperupdatemax>"
           "<ignore><map>a</map><MAP>b</MAP></ignore><url>http://second</url></config>",
       "unknown element 'savepth' (nearest known: 'savepath')\n"
       "unknown element 'frequncy' (nearest known: 'frequency')\n"
       "'url' given more than once: only the first one counts\n"
       "'fullcheckfrequency' value '-1' is not a number from 0 to 2147483647: the default "
       "stays\n"
       "'downloadsperupdatemax' value 'many' is not a number from 0 to 2147483647: the default "
       "stays\n"
       "'MAP' in 'ignore' is not 'map' and is skipped\n",
       true},
  };
  for (const CheckCase& testCase : cases) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("maps"));
    const std::string path = dir.file("config.xml");
    if (testCase.config != "-") dir.write("config.xml", substitute(testCase.config, dir.path()));
    Settings settings;
    std::vector<ConfigurationCheck::Problem> problems;
    // The folder argument is empty, so a missing file is reported as such and not as a missing
    // folder.
    EXPECT_EQ(ConfigurationCheck::check("", path, settings, problems), testCase.usable)
        << testCase.name;
    std::string listed;
    for (const ConfigurationCheck::Problem& problem : problems) {
      // The prefix is cut off by its length next, so a message without it has to end the test
      // here.
      ASSERT_EQ(problem.text.rfind(path + ": ", 0), 0u) << testCase.name << ": " << problem.text;
      listed += problem.text.substr(path.size() + 2) + "\n";
    }
    const std::string expected = substitute(testCase.expected, dir.path());
    // A parser's own words follow a fixed start.
    if (expected.back() == '(') {
      EXPECT_EQ(listed.substr(0, expected.size()), expected) << testCase.name;
      EXPECT_EQ(problems.size(), 1u) << testCase.name;
    } else {
      // One comparison settles wording, number and order. The order is not simply that of the
      // file: the second url stands last there but is listed third.
      EXPECT_EQ(listed, expected) << testCase.name;
    }
  }
}

TEST(ConfigurationCheckTest, AMissingConfigurationFolderIsNamed) {
  TempDir dir;
  const std::string folder = dir.file("nonexistent");
  Settings settings;
  std::vector<ConfigurationCheck::Problem> problems;
  EXPECT_FALSE(ConfigurationCheck::check(folder, folder + "/config.xml", settings, problems));
  // The missing folder is the one problem, with no second one about the file that cannot be in it.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].text,
            folder + "/config.xml: the folder " + folder + " does not exist or cannot be read");
  EXPECT_TRUE(problems[0].refuses);
}

TEST(ConfigurationCheckTest, TheGoodSettingsAreRead) {
  TempDir dir;
  // URL in capitals counts as url, and the root may be called c here and config in the table. The
  // frequency is read as hexadecimal: 0x3C is 3 * 16 + 12 = 60, exactly the minimum.
  dir.write("config.xml",
            "<c><URL>http://h/f</URL><savepath>" + dir.path() +
                "</savepath><frequency>0x3C</frequency><ignore><map>a.map</map></ignore></c>");
  Settings settings;
  std::vector<ConfigurationCheck::Problem> problems;
  ASSERT_TRUE(ConfigurationCheck::check("", dir.file("config.xml"), settings, problems));
  EXPECT_TRUE(problems.empty());
  EXPECT_STREQ(settings.feedUrl, "http://h/f");
  EXPECT_EQ(settings.savePath, dir.path());
  EXPECT_EQ(settings.frequency, 60u);
  ASSERT_EQ(settings.getIgnoreList().size(), 1u);
  EXPECT_STREQ(settings.getIgnoreList()[0], "a.map");
}

// --strict-exit: every warning, and of the refusals only the first, each at
// its priority (the journal's prefixes show which).
TEST(ConfigurationCheckTest, AStrictReadingTellsTheWarningsAndTheFirstRefusal) {
  TempDir dir;
  // This file earns two refusals, for the missing folder and the frequency of 5, but only the
  // folder's is printed. It comes before the warning and has <3>, the error priority of syslog,
  // where the warning has <4>.
  dir.write("config.xml", "<c><url>http://h/f</url><savepath>" + dir.file("none") +
                              "</savepath><frequency>5</frequency><frequncy>60</frequncy></c>");
  const std::string path = dir.file("config.xml");
  ConsoleCapture capture(ConsoleJournal::Journal);
  Settings settings;
  EXPECT_FALSE(ConfigurationCheck::readStrictly(capture.console(), "", path, settings));
  EXPECT_EQ(capture.take(),
            "<3>" + path + ": Cannot write to the save directory specified (" + dir.file("none") +
                "). Please ensure it exists and that you have write access to "
                "it.\n<4>" +
                path + ": unknown element 'frequncy' (nearest known: 'frequency')\n");

  // With a usable folder and no frequency element only the warning is left, and that does not
  // refuse the settings. The capture is used again, so take must have emptied it.
  dir.write("config.xml", "<c><url>http://h/f</url><savepath>" + dir.path() +
                              "</savepath><frequncy>60</frequncy></c>");
  Settings usable;
  EXPECT_TRUE(ConfigurationCheck::readStrictly(capture.console(), "", path, usable));
  EXPECT_EQ(capture.take(),
            "<4>" + path + ": unknown element 'frequncy' (nearest known: 'frequency')\n");
}

TEST(ConfigurationCheckTest, TheNearestKeyIsNamed) {
  // Capitals do not matter, and a plain count of edits would not give these answers: freq is 5
  // insertions away from frequency but only 3 edits from url, and still frequency is named.
  const std::pair<const char*, const char*> cases[] = {
      {"URLS", "url"},
      {"save-path", "savepath"},
      {"fullcheck", "fullcheckfrequency"},
      {"ignored", "ignore"},
      {"downloadsperupdate", "downloadsperupdatemax"},
      {"freq", "frequency"},
  };
  for (const auto& testCase : cases) {
    EXPECT_STREQ(ConfigurationCheck::nearestKey(testCase.first), testCase.second) << testCase.first;
  }
}

}  // namespace
