#pragma once

// Reading config.xml from the working directory into the settings.
//
// The root element may have any name; keys are its direct children, found
// regardless of letter case, the first occurrence counting. A missing or
// unreadable file leaves the defaults in force without a message.

#include <string>
#include <vector>

#include "updater/ProgramFiles.h"

class Console;
class Settings;
class XmlElement;

class Configuration {
 public:
  // Reads `fileName` into `settings`, which hold the defaults. Returns true
  // when the settings are settled; false after a configuration error, once its
  // message has been printed to `console` and a key has been waited for: the
  // program then ends with exit code 0.
  static bool readConfiguration(Console& console, Settings& settings,
                                const char* fileName = ProgramFiles::ConfigurationFileName);

  // Reads the keys under `root` into `settings` and adds the message of every
  // fault (without its line end) to `problems`; with `stopAtFirstFault` it
  // stops after the first one. Prints nothing. True when the file had no
  // fault.
  static bool readKeys(XmlElement* root, Settings& settings, std::vector<std::string>& problems,
                       bool stopAtFirstFault = false);

  // Proves that a new file can be created in `saveDirectory`. Never touches a
  // file that already stands there.
  static bool probeSaveDirectory(const char* saveDirectory);
};
