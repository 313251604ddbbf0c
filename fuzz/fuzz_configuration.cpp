// Reads arbitrary bytes as config.xml into fresh settings and checks what a
// reader of any file must give: terminated texts within their buffers, numbers
// within the accepted range, an accepted frequency whenever the settings are
// settled, and no probe file left behind.
//
// The save folder probe creates and removes a file, so each input is read in a
// folder of its own (entered for the read only: libFuzzer's own relative paths
// keep their meaning) and only files whose save path stays inside it are
// read: relative, not empty, without "..". The save path is found by the same
// XML layer and the same key lookup as the reader uses.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzInputFile.h"
#include "driver/Configuration.h"
#include "driver/Settings.h"
#include "platform/Console.h"
#include "xml/XmlDocument.h"
#include "xml/XmlElement.h"
#include "xml/XmlLibrary.h"

namespace {

const char ConfigName[] = "config.xml";
constexpr uint32_t LargestNumber = 2147483647;

std::string startFolder;
std::string workFolder;
// The reader's messages, into the null device.
Console* console = nullptr;

// Leaves the work folder first, so that libFuzzer writes the crashing input
// where it was asked to.
[[noreturn]] void fail() {
  if (chdir(startFolder.c_str()) != 0) std::_Exit(1);
  std::abort();
}

bool isTerminatedWithin(const char* text, size_t size) {
  return std::memchr(text, '\0', size) != nullptr;
}

// Whether the probe of this file's save path stays in the working folder;
// `hasRoot` tells whether the file parses with a root element.
bool probeStaysInside(bool* hasRoot) {
  XmlDocument document(ConfigName);
  XmlElement* root = document.parse() ? document.getRootElement() : nullptr;
  *hasRoot = root != nullptr;
  if (root == nullptr) return true;
  XmlElement* savePath = root->findChild("savepath", 0);
  if (savePath == nullptr) return false;  // the default: the file-system root
  char path[Settings::TextSize] = "";
  savePath->getText(path, sizeof path);
  return path[0] != '\0' && path[0] != '/' && std::strstr(path, "..") == nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!XmlLibrary::initialize()) std::abort();
  workFolder = makeFuzzScratchFolder("fuzz-config-");
  char current[4096];
  if (getcwd(current, sizeof current) == nullptr) std::abort();
  startFolder = current;
  // A configuration fault waits for a key, at once without a terminal.
  if (std::freopen("/dev/null", "r", stdin) == nullptr) std::abort();
  static FILE* output = std::fopen("/dev/null", "w");
  if (output == nullptr) std::abort();
  static Console nullConsole(output);
  console = &nullConsole;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (chdir(workFolder.c_str()) != 0) std::abort();
  if (!writeFuzzInput(ConfigName, data, size)) fail();

  bool hasRoot = false;
  if (!probeStaysInside(&hasRoot)) {
    if (chdir(startFolder.c_str()) != 0) std::abort();
    return 0;
  }

  Settings settings;
  const bool settled = Configuration::readConfiguration(*console, settings, ConfigName);

  if (!isTerminatedWithin(settings.feedUrl, Settings::TextSize)) fail();
  if (!isTerminatedWithin(settings.savePath, Settings::TextSize)) fail();
  for (const char* name : settings.getIgnoreList()) {
    if (!isTerminatedWithin(name, Settings::IgnoreNameSize)) fail();
  }
  if (settings.frequency > LargestNumber || settings.fullCheckFrequency > LargestNumber ||
      settings.downloadsPerUpdateMax > LargestNumber) {
    fail();
  }
  if (settled && settings.frequency != 0 && settings.frequency < 60) fail();
  // A file with a root element settles only with a feed address.
  if (settled && hasRoot && settings.feedUrl[0] == '\0') fail();
  // The probe removes what it made.
  FILE* probe = std::fopen("temp.dat", "r");
  if (probe != nullptr) fail();
  if (chdir(startFolder.c_str()) != 0) std::abort();
  return 0;
}
