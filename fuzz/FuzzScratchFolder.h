#pragma once

// A scratch folder for the fuzz targets that must put each input in a file:
// in memory (/dev/shm) where there is one, since every input is written.

#include <cstdlib>
#include <string>

#include <stdlib.h>

// A new folder named `prefix` plus six unique characters; the process ends
// when none can be made.
inline std::string makeFuzzScratchFolder(const std::string& prefix) {
  for (const char* base : {"/dev/shm/", "/tmp/"}) {
    std::string pattern = base + prefix + "XXXXXX";
    if (mkdtemp(&pattern[0]) != nullptr) return pattern;
  }
  std::abort();
}
