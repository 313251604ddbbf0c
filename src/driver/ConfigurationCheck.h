#pragma once

// The settings check of --check-config, of --strict-exit and of a reload:
// config.xml read with the usual rules, every problem listed instead of the
// first one only, and more looked at than the plain reading does. A problem
// that refuses the settings is one a service must not start with: the folder
// or the file missing, a file that is not well-formed or has no root, no
// usable url, no savepath, a save folder that takes no file, a frequency from
// 1 to 59. The others (an unknown element, a number that does not read, a
// repeated key, an ignore entry not named "map") leave the settings usable, as
// the plain reading takes them, and are told so that the operator sees a typo.

#include <string>
#include <vector>

class Console;
class Settings;

class ConfigurationCheck {
 public:
  struct Problem {
    // One line without its line end, beginning with the file's path.
    std::string text;
    bool refuses;
  };

  // Reads the file at `path` into `settings`, which hold the defaults, and
  // adds every problem to `problems` in the order of the file's keys.
  // `folder` is the folder --config-dir named, or empty. Prints nothing and
  // waits for no key. True when no problem refuses the settings.
  static bool check(const std::string& folder, const std::string& path, Settings& settings,
                    std::vector<Problem>& problems);

  // --strict-exit's reading: check(), then every problem that does not refuse
  // printed to `console` as a warning line and the first that refuses as an
  // error line. True when the settings can be used.
  static bool readStrictly(Console& console, const std::string& folder, const std::string& path,
                           Settings& settings);

  // --check-config: check(), then the settings in force (as the banner shows
  // them, and the ignored maps), every problem, and a last line with the
  // verdict, printed to `console`. Returns the exit code: 0 without a
  // problem, else ExitStatus::NotConfigured.
  static int printCheck(Console& console, const std::string& folder, const std::string& path);

  // The known key nearest to `name` by edit distance, letter case ignored.
  static const char* nearestKey(const std::string& name);
};
