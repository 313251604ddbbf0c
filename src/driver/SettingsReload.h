#pragma once

// Reading the settings again while the program runs, when a reload is asked
// (SIGHUP without a terminal: `systemctl reload`). The file is checked as
// --check-config checks it; settings that pass are printed as the banner and
// handed to the loop, settings that fail are not taken and an error line
// says why, so the settings in force stay.

#include <memory>
#include <string>
#include <vector>

class Console;
class Settings;

class SettingsReload {
 public:
  // `folder` is the folder --config-dir named (or empty), `path` the file.
  // What a reload says goes to `console`, which must outlive this object.
  SettingsReload(Console& console, std::string folder, std::string path);
  ~SettingsReload();
  SettingsReload(const SettingsReload&) = delete;
  SettingsReload& operator=(const SettingsReload&) = delete;

  // When a reload was asked since the last call, reads and checks the file:
  // the new settings (owned here, valid as long as this object), or null
  // when none was asked or the new file failed its check. `strictExit` and
  // `statusFile` are carried over from the command line, as is the path.
  const Settings* take(bool strictExit, const std::string& statusFile);

  // The same without looking at the request: reads now.
  const Settings* read(bool strictExit, const std::string& statusFile);

 private:
  Console& console_;
  std::string folder_;
  std::string path_;
  std::vector<std::unique_ptr<Settings>> taken_;
};
