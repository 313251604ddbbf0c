#pragma once

// For the fuzz targets that must put each input in a file: a scratch folder,
// in memory (/dev/shm) where there is one since every input is written, and
// the writing itself.

#include <cstdint>
#include <cstdio>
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

// Replaces the file `path` with the `size` bytes of `data`; false on failure.
inline bool writeFuzzInput(const char* path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}
