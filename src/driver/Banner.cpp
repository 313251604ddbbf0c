/*
 * Prints the settings to the console, with the feed and save path in either form. Frequency 0
 * selects the run-once wording, and a download maximum of 0 leaves its line out. Numbers are cast
 * to int to match the %d conversions.
 */
#include "driver/Banner.h"

#include "driver/Settings.h"
#include "platform/Console.h"

void Banner::print(Console& console, const Settings& settings) {
  console.print("Korvel Tessaly 1.1\n######\n");
  if (settings.frequency != 0) {
    console.print(
        "Feed: %s\nMap save path: %s\nUpdating every %d seconds with a full update every %d "
        "updates\n",
        settings.feedUrl, settings.savePath, static_cast<int>(settings.frequency),
        static_cast<int>(settings.fullCheckFrequency));
  } else {
    console.print("Feed: %s\nMap save path: %s\nUpdating once then exiting\n", settings.feedUrl,
                  settings.savePath);
  }
  if (settings.downloadsPerUpdateMax != 0) {
    console.print("Downloading up to a maximum of %d maps per update.\n",
                  static_cast<int>(settings.downloadsPerUpdateMax));
  }
  console.print("######\n\n");
}
