#include "driver/Configuration.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/Settings.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "updater/ProgramFiles.h"
#include "xml/XmlDocument.h"
#include "xml/XmlElement.h"

#ifndef KORVEL_PROJECT_URL
#define KORVEL_PROJECT_URL "https://www.example.org/korvel-tessaly"
#endif

namespace {

// A fault of the file, its message (without its line end) added to
// `problems`; the reading goes on unless it stops at the first one.
class Faults {
 public:
  Faults(std::vector<std::string>& problems, bool stopAtFirst)
      : problems_(problems), stopAtFirst_(stopAtFirst) {}

  // Returns true when the reading goes on.
  bool fault(const std::string& text) {
    ++count_;
    problems_.push_back(text);
    return !stopAtFirst_;
  }
  bool any() const { return count_ != 0; }

 private:
  std::vector<std::string>& problems_;
  bool stopAtFirst_;
  unsigned count_ = 0;
};

}  // namespace

bool Configuration::readKeys(XmlElement* root, Settings& settings,
                             std::vector<std::string>& problems, bool stopAtFirstFault) {
  Faults faults(problems, stopAtFirstFault);
  XmlElement* url = root->findChild("url", 0);
  XmlElement* frequency = root->findChild("frequency", 0);
  XmlElement* savePath = root->findChild("savepath", 0);
  XmlElement* fullCheckFrequency = root->findChild("fullcheckfrequency", 0);
  XmlElement* ignore = root->findChild("ignore", 0);
  XmlElement* downloadsPerUpdateMax = root->findChild("downloadsperupdatemax", 0);

  // The keys are read in a fixed order, so that a file wrong on several
  // counts reports only the first fault when it stops there.
  if (url == nullptr) {
    if (!faults.fault(
            "Your config file, config.xml does not contain a 'url' tag. To create a valid "
            "feed url, visit " KORVEL_PROJECT_URL ".")) {
      return false;
    }
  } else {
    url->getText(settings.feedUrl, Settings::TextSize);
    if (settings.feedUrl[0] == '\0' &&
        !faults.fault(
            "Your config file contains a blank url tag. Please enter a valid feed url.")) {
      return false;
    }
  }

  if (frequency != nullptr) frequency->getText(settings.frequency);
  if (savePath != nullptr) savePath->getText(settings.savePath, Settings::TextSize);

  if (!probeSaveDirectory(settings.savePath)) {
    char text[Settings::TextSize + 128];
    std::snprintf(text, sizeof text,
                  "Cannot write to the save directory specified (%s). Please ensure it exists "
                  "and that you have write access to it.",
                  settings.savePath);
    if (!faults.fault(text)) return false;
  }

  if (fullCheckFrequency != nullptr) fullCheckFrequency->getText(settings.fullCheckFrequency);
  if (downloadsPerUpdateMax != nullptr) {
    downloadsPerUpdateMax->getText(settings.downloadsPerUpdateMax);
  }

  if (ignore != nullptr) {
    for (unsigned i = 0; i < ignore->getChildCount(); ++i) {
      XmlElement* child = ignore->getChild(i);
      // A 5-byte buffer compared over its whole length: exactly "map", in
      // lower case, and nothing longer.
      char tagName[5];
      child->getTagName(tagName, sizeof tagName);
      if (std::memcmp(tagName, "map", 4) != 0) continue;
      child->getText(settings.addIgnoreEntry(), Settings::IgnoreNameSize);
    }
  }

  if (settings.frequency != 0 && settings.frequency < 60 &&
      !faults.fault("The frequency value specified in the config file is too low. Please increase "
                    "it to a minimum of 60 seconds.")) {
    return false;
  }
  return !faults.any();
}

bool Configuration::readConfiguration(Console& console, Settings& settings, const char* fileName) {
  std::vector<std::string> faults;
  {
    XmlDocument document(fileName);
    if (!document.parse()) return true;
    XmlElement* root = document.getRootElement();
    if (root == nullptr) return true;
    if (readKeys(root, settings, faults, true)) return true;
  }
  console.report(ConsolePriority::Error, "%s\n", faults.front().c_str());
  console.waitForKey();
  return false;
}

bool Configuration::probeSaveDirectory(const char* saveDirectory) {
  // Exclusive creation: a temp.dat of someone else's is left alone and the
  // probe moves on to a name beside it.
  for (int attempt = 0; attempt < ProgramFiles::ProbeAttempts; ++attempt) {
    char path[640];
    std::snprintf(path, sizeof path, "%s/%s", saveDirectory,
                  ProgramFiles::getProbeName(attempt).c_str());
    FileSystem::Creation made = FileSystem::createNewFile(path);
    if (made == FileSystem::Created) {
      FileSystem::removeFile(path);
      return true;
    }
    if (made != FileSystem::AlreadyExists) return false;
  }
  return false;
}
