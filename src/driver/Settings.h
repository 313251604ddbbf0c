#pragma once

// The settings in force: their defaults, then what config.xml and the command
// line say.
//
// Fixed-size text buffers, as config.xml values are cut to fit them. The
// ignore list's names live in buffers owned here; the settings record lives as
// long as the program, and the updater keeps its own list of pointers to them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Settings {
 public:
  static constexpr unsigned TextSize = 512;
  static constexpr unsigned IgnoreNameSize = 260;

  Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  // Appends an empty ignore entry and returns its buffer of IgnoreNameSize
  // bytes, valid as long as these settings.
  char* addIgnoreEntry();
  const std::vector<const char*>& getIgnoreList() const { return ignoreList_; }

  char feedUrl[TextSize];
  char savePath[TextSize];
  uint32_t frequency;
  uint32_t fullCheckFrequency;
  uint32_t downloadsPerUpdateMax;
  // From the command line (--strict-exit): a failed single check ends with
  // ExitStatus::Failure instead of 0.
  bool strictExit;
  // From the command line: where config.xml was read (--config-dir) and the
  // status file (--status-file, empty without it). Files of the program, so
  // no download may write them.
  std::string configurationPath;
  std::string statusFile;

 private:
  std::vector<std::unique_ptr<char[]>> ignoreNames_;
  std::vector<const char*> ignoreList_;
};
