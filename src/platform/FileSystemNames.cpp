#include "platform/FileSystem.h"

#include <cstring>

// The part of FileSystem that is the same everywhere: temporary names and what
// follows from the probe. The system calls are in FileSystemPosix.cpp or
// FileSystemWindows.cpp.

namespace {

constexpr size_t UniqueLength = 6;  // the XXXXXX of mkstemp

bool isUniqueCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool FileSystem::isTempNameOf(const std::string& name, const std::string& targetName) {
  const size_t markerLength = std::strlen(TempMarker);
  if (name.size() != targetName.size() + markerLength + UniqueLength) return false;
  if (name.compare(0, targetName.size(), targetName) != 0) return false;
  if (name.compare(targetName.size(), markerLength, TempMarker) != 0) return false;
  for (size_t i = name.size() - UniqueLength; i < name.size(); ++i) {
    if (!isUniqueCharacter(name[i])) return false;
  }
  return true;
}

bool FileSystem::isReadableFile(const char* path) { return probeReadableFile(path) >= 0; }
