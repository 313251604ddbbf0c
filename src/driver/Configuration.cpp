#include "driver/Configuration.h"

#include <cstdio>
#include <cstring>

#include "driver/Settings.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "xml/XmlDocument.h"
#include "xml/XmlElement.h"

#ifndef KORVEL_PROJECT_URL
#define KORVEL_PROJECT_URL "https://www.example.org/korvel-tessaly"
#endif

namespace {

// Reads the keys in a fixed order, so that a file wrong on several counts
// reports only the first fault. Prints the message of a fault and returns
// false; the caller waits for a key once the document is gone.
bool readKeys(XmlElement* root, Settings& settings) {
  XmlElement* url = root->findChild("url", 0);
  XmlElement* frequency = root->findChild("frequency", 0);
  XmlElement* savePath = root->findChild("savepath", 0);
  XmlElement* fullCheckFrequency = root->findChild("fullcheckfrequency", 0);
  XmlElement* ignore = root->findChild("ignore", 0);
  XmlElement* downloadsPerUpdateMax = root->findChild("downloadsperupdatemax", 0);

  if (url == nullptr) {
    consolePrint(
        "Your config file, config.xml does not contain a 'url' tag. To create a valid feed url, "
        "visit " KORVEL_PROJECT_URL ".\n");
    return false;
  }
  url->getText(settings.feedUrl, Settings::TextSize);
  if (settings.feedUrl[0] == '\0') {
    consolePrint("Your config file contains a blank url tag. Please enter a valid feed url.\n");
    return false;
  }

  if (frequency != nullptr) frequency->getText(settings.frequency);
  if (savePath != nullptr) savePath->getText(settings.savePath, Settings::TextSize);

  if (!Configuration::probeSaveDirectory(settings.savePath)) {
    consolePrint(
        "Cannot write to the save directory specified (%s). Please ensure it exists and that you "
        "have write access to it.\n",
        settings.savePath);
    return false;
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

  if (settings.frequency != 0 && settings.frequency < 60) {
    consolePrint(
        "The frequency value specified in the config file is too low. Please increase it to a "
        "minimum of 60 seconds.\n");
    return false;
  }
  return true;
}

}  // namespace

bool Configuration::readConfiguration(Settings& settings, const char* fileName) {
  {
    XmlDocument document(fileName);
    if (!document.parse()) return true;
    XmlElement* root = document.getRootElement();
    if (root == nullptr) return true;
    if (readKeys(root, settings)) return true;
  }
  waitForKey();
  return false;
}

bool Configuration::probeSaveDirectory(const char* saveDirectory) {
  char probe[600];
  std::snprintf(probe, sizeof probe, "%s/temp.dat", saveDirectory);
  // Exclusive creation: a temp.dat of someone else's is left alone and the
  // probe moves on to a name beside it.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char path[640];
    if (attempt == 0) {
      std::snprintf(path, sizeof path, "%s", probe);
    } else {
      std::snprintf(path, sizeof path, "%s.%d", probe, attempt);
    }
    FileSystem::Creation made = FileSystem::createNewFile(path);
    if (made == FileSystem::Created) {
      FileSystem::removeFile(path);
      return true;
    }
    if (made != FileSystem::AlreadyExists) return false;
  }
  return false;
}
