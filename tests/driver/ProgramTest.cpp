// The real binary, run in a fresh folder with standard input closed.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/ProcessRunner.h"
#include "support/TempDir.h"

namespace {

const char* const PressAnyKey = "Press any key to continue...\n";
const char* const BannerEnd = "######\n\n";
// Nothing listens on port 1 of the loopback: a check fails at once.
const char* const DeadFeed = "http://127.0.0.1:1/feed?x=1";

std::string banner(const std::string& url, const std::string& savePath, const std::string& line) {
  return "Korvel Tessaly 1.1\n######\nFeed: " + url + "\nMap save path: " + savePath + "\n" + line +
         "######\n\n";
}

std::string every(int frequency, int full) {
  return "Updating every " + std::to_string(frequency) + " seconds with a full update every " +
         std::to_string(full) + " updates\n";
}

struct ProgramCase {
  const char* name;
  // config.xml's content; "-" for no file. "@" stands for the folder's path.
  std::string config;
  // What the binary prints; when it polls, this is a prefix that ends with
  // the banner and the run is stopped there.
  std::string expected;
  bool polls;
};

std::string substitute(std::string text, const std::string& path) {
  for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, path);
  return text;
}

TEST(ProgramTest, ConfigurationMessagesBannerAndExitCode) {
  const std::string missingUrl =
      "Your config file, config.xml does not contain a 'url' tag. To create a valid feed url, "
      "visit " KORVEL_PROJECT_URL ".\n";
  const std::string blankUrl =
      "Your config file contains a blank url tag. Please enter a valid feed url.\n";
  const std::string tooLow =
      "The frequency value specified in the config file is too low. Please increase it to a "
      "minimum of 60 seconds.\n";
  auto cannotWrite = [](const std::string& path) {
    return "Cannot write to the save directory specified (" + path +
           "). Please ensure it exists and that you have write access to it.\n";
  };
  const std::string failedCheck =
      "Checking RSS feed... Failed\nError downloading RSS feed: Failed to establish connection "
      "with server\n\n";

  const ProgramCase cases[] = {
      {"no config.xml", "-", banner("", "", every(60, 10)), true},
      {"not well formed", "<config><url>http://h/f</url><frequency>0",
       banner("", "", every(60, 10)), true},
      {"no root element", "<?xml version=\"1.0\"?>", banner("", "", every(60, 10)), true},
      {"no url", "<config><frequency>0</frequency></config>", missingUrl + PressAnyKey, false},
      {"url deeper down only", "<config><x><url>http://h/f</url></x></config>",
       missingUrl + PressAnyKey, false},
      {"blank url", "<config><url></url><frequency>0</frequency></config>", blankUrl + PressAnyKey,
       false},
      {"blank url before bad folder and low frequency",
       "<config><url/><savepath>@/missing</savepath><frequency>5</frequency></config>",
       blankUrl + PressAnyKey, false},
      {"bad folder before low frequency",
       "<config><url>http://h/f</url><savepath>@/missing</savepath><frequency>5</frequency>"
       "</config>",
       cannotWrite("@/missing") + PressAnyKey, false},
      {"save path is a file",
       "<config><url>http://h/f</url><savepath>@/config.xml</savepath></config>",
       cannotWrite("@/config.xml") + PressAnyKey, false},
      {"frequency 59",
       "<config><url>http://h/f</url><savepath>@</savepath><frequency>59"
       "</frequency></config>",
       tooLow + PressAnyKey, false},
      {"frequency 60",
       "<config><url>http://h/f</url><savepath>@</savepath><frequency>60"
       "</frequency></config>",
       banner("http://h/f", "@", every(60, 10)), true},
      {"numbers in other notations",
       "<Config><URL>http://h/f</URL><SavePath>@</SavePath>"
       "<frequency>0x3C</frequency><fullcheckfrequency>074"
       "</fullcheckfrequency><downloadsperupdatemax>3"
       "</downloadsperupdatemax></Config>",
       banner("http://h/f", "@",
              every(60, 60) + "Downloading up to a maximum of 3 maps per update.\n"),
       true},
      {"unreadable numbers keep defaults",
       "<c><url>http://h/f</url><savepath>@</savepath><frequency>-5</frequency>"
       "<fullcheckfrequency>abc</fullcheckfrequency></c>",
       banner("http://h/f", "@", every(60, 10)), true},
      {"single check",
       std::string("<c><url>") + DeadFeed +
           "</url><savepath>@</savepath>"
           "<frequency>0</frequency></c>",
       banner(DeadFeed, "@", "Updating once then exiting\n") + failedCheck, false},
  };

  for (const ProgramCase& testCase : cases) {
    TempDir dir;
    if (testCase.config != "-") dir.write("config.xml", substitute(testCase.config, dir.path()));
    ProcessResult result = runProcess(dir.path(), testCase.polls ? BannerEnd : "");
    std::string expected = substitute(testCase.expected, dir.path());
    if (testCase.polls) {
      EXPECT_TRUE(result.stopped) << testCase.name;
      EXPECT_EQ(result.output.substr(0, expected.size()), expected) << testCase.name;
    } else {
      EXPECT_EQ(result.output, expected) << testCase.name;
      EXPECT_EQ(result.exitCode, 0) << testCase.name;
    }
    EXPECT_EQ(result.errorOutput, "") << testCase.name;
  }
}

TEST(ProgramTest, ProbeSparesAnExistingTempFileAndLeavesNoProbeBehind) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("maps"));
  dir.write("maps/temp.dat", "kept");
  dir.write("config.xml", std::string("<c><url>") + DeadFeed +
                              "</url><savepath>maps</savepath><frequency>0</frequency></c>");
  ProcessResult result = runProcess(dir.path());
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(dir.read("maps/temp.dat"), "kept");
  EXPECT_EQ(dir.listing("maps"), "temp.dat\n");
}

TEST(ProgramTest, BundledExampleConfigShowsItsBanner) {
  std::string config = readFile(KORVEL_SOURCE_DIR "/examples/config.xml");
  // Pointed at the loopback, so the first check never leaves the machine.
  const std::string exampleUrl = "http://maps.example.org/feed.php?server=1";
  ASSERT_NE(config.find(exampleUrl), std::string::npos);
  config.replace(config.find(exampleUrl), exampleUrl.size(), DeadFeed);
  TempDir dir;
  std::filesystem::create_directory(dir.file("maps"));
  dir.write("config.xml", config);
  ProcessResult result = runProcess(dir.path(), BannerEnd);
  std::string expected = banner(DeadFeed, "maps", every(300, 10));
  EXPECT_EQ(result.output.substr(0, expected.size()), expected);
}

}  // namespace
