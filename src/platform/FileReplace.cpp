#include "platform/FileReplace.h"

#include <cstdio>

bool FileReplace::replace(const char* temporaryPath, const char* targetPath) {
  // POSIX rename replaces an existing target atomically.
  return std::rename(temporaryPath, targetPath) == 0;
}

bool FileReplace::remove(const char* path) { return std::remove(path) == 0; }
