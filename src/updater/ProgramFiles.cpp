/*
 * Builds the configuration path and the probe names, and recognises a name as one of the program's
 * own. isProbeName must accept just what getProbeName writes, letter case aside, so the two change
 * together.
 */
#include "updater/ProgramFiles.h"

#include "platform/AsciiCase.h"
#include "platform/PathNames.h"

std::string ProgramFiles::getConfigurationPath(const std::string& folder) {
  if (folder.empty()) return ConfigurationFileName;
  // Either separator ends the folder as typed, on every platform.
  if (PathNames::isAnySeparator(folder.back())) return folder + ConfigurationFileName;
  return folder + "/" + ConfigurationFileName;
}

std::string ProgramFiles::getProbeName(int attempt) {
  if (attempt == 0) return ProbeFileName;
  return std::string(ProbeFileName) + "." + std::to_string(attempt);
}

bool ProgramFiles::isProbeName(const char* name) {
  const char* probe = ProbeFileName;
  // Only `name` is folded, so ProbeFileName must stay in lower case. A shorter `name` ends the
  // loop at its terminator.
  while (*probe != '\0' && AsciiCase::toLower(*name) == *probe) {
    ++name;
    ++probe;
  }
  if (*probe != '\0') return false;
  if (*name == '\0') return true;
  // A number as getProbeName writes it: no sign, no leading zero.
  if (*name++ != '.' || *name < '1' || *name > '9') return false;
  int attempt = 0;
  // The bound keeps long digit runs from overflowing: "1000" stops at 100 with a digit left over,
  // and is refused.
  for (; *name >= '0' && *name <= '9' && attempt < ProbeAttempts; ++name) {
    attempt = attempt * 10 + (*name - '0');
  }
  return *name == '\0' && attempt < ProbeAttempts;
}

bool ProgramFiles::isOwnFileName(const char* name) {
  return AsciiCase::equal(name, ConfigurationFileName) || AsciiCase::equal(name, FeedFileName) ||
         isProbeName(name);
}
