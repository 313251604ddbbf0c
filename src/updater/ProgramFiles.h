#pragma once

// The names of the program's own files, in one place: the driver reads its
// settings and probes the save folder with them, the updater caches the feed
// under one of them and keeps every download off all of them, and the feed
// host's tool leaves out maps that would take one.

#include <string>

class ProgramFiles {
 public:
  // The settings, read from the working folder or the folder --config-dir names.
  static constexpr const char* ConfigurationFileName = "config.xml";
  // The cached feed, in the working folder.
  static constexpr const char* FeedFileName = "autoupdate.xml";
  // The file start-up creates and removes to prove the save folder writable.
  // Where one of that name stands already the probe moves on to a name beside
  // it: "temp.dat.1", ..., "temp.dat.99".
  static constexpr const char* ProbeFileName = "temp.dat";
  static constexpr int ProbeAttempts = 100;

  // ConfigurationFileName in `folder`; in the working folder when `folder` is
  // empty. A folder that ends in a separator gets no second one.
  static std::string getConfigurationPath(const std::string& folder);

  // The probe's name at `attempt`, 0 to ProbeAttempts - 1.
  static std::string getProbeName(int attempt);

  // True when `name` is one of the probe's names, in any ASCII letter case.
  static bool isProbeName(const char* name);

  // True when `name` is the configuration's, the cached feed's or one of the
  // probe's names, in any ASCII letter case.
  static bool isOwnFileName(const char* name);
};
