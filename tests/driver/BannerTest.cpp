/*
 * Fills Settings, lets Banner::print write them to a captured console and compares the whole text,
 * line ends included. A table combines frequencies with download limits, and a second test prints
 * settings that were left at their defaults. Each print gets its own capture, so no text carries
 * over from one case to the next.
 */
#include "driver/Banner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/Settings.h"
#include "support/console/ConsoleCapture.h"

namespace {

std::string printBanner(const Settings& settings) {
  ConsoleCapture capture;
  Banner::print(capture.console(), settings);
  return capture.take();
}

struct BannerCase {
  const char* name;
  unsigned frequency;
  unsigned fullCheckFrequency;
  unsigned maximum;
  const char* expected;
};

TEST(BannerTest, Variants) {
  // A frequency of 0 gives the line about updating once, and the full check frequency beside it,
  // 10 or 1, then leaves no trace. A maximum of 0 prints no limit line.
  const BannerCase cases[] = {
      {"polling", 60, 10, 0,
       "Korvel Tessaly 1.1\n######\nFeed: http://h/f\nMap save path: maps\n"
       "Updating every 60 seconds with a full update every 10 updates\n######\n\n"},
      {"once", 0, 10, 0,
       "Korvel Tessaly 1.1\n######\nFeed: http://h/f\nMap save path: maps\n"
       "Updating once then exiting\n######\n\n"},
      {"limit", 3600, 4, 3,
       "Korvel Tessaly 1.1\n######\nFeed: http://h/f\nMap save path: maps\n"
       "Updating every 3600 seconds with a full update every 4 updates\n"
       "Downloading up to a maximum of 3 maps per update.\n######\n\n"},
      {"once with limit", 0, 1, 7,
       "Korvel Tessaly 1.1\n######\nFeed: http://h/f\nMap save path: maps\n"
       "Updating once then exiting\nDownloading up to a maximum of 7 maps per update.\n"
       "######\n\n"},
  };
  for (const BannerCase& testCase : cases) {
    Settings settings;
    // strcpy checks no length, so the texts must fit the fields of Settings.
    std::strcpy(settings.feedUrl, "http://h/f");
    std::strcpy(settings.savePath, "maps");
    settings.frequency = testCase.frequency;
    settings.fullCheckFrequency = testCase.fullCheckFrequency;
    settings.downloadsPerUpdateMax = testCase.maximum;
    EXPECT_EQ(printBanner(settings), testCase.expected) << testCase.name;
  }
}

TEST(BannerTest, DefaultsShowEmptyTexts) {
  Settings settings;
  EXPECT_EQ(printBanner(settings),
            "Korvel Tessaly 1.1\n######\nFeed: \nMap save path: \n"
            "Updating every 60 seconds with a full update every 10 updates\n######\n\n");
}

}  // namespace
