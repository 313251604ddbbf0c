#include "platform/TempFiles.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/PathNames.h"

// The naming rules, the same everywhere. Making, locking and removing the
// files are system calls, in TempFilesPosix.cpp or TempFilesWindows.cpp.

namespace {

constexpr size_t UniqueLength = 6;  // the XXXXXX of mkstemp

bool isUniqueCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string TempFiles::tempStemOf(const std::string& targetName) {
  if (targetName.size() <= MaxTempStemLength) return targetName;
  size_t length = MaxTempStemLength;
  // A cut inside a character would leave a name the system may refuse.
  while (length > 0 && isContinuationByte(targetName[length])) --length;
  return targetName.substr(0, length);
}

namespace {

// splitmix64's finaliser: a fixed mix, the same in every run and version, so
// that the next run recognises the files of a killed one.
uint64_t mix(uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

}  // namespace

std::string TempFiles::uniqueOfIdentity(uint64_t index, int64_t birthTime) {
  uint64_t x = mix(mix(index ^ 0x6b6f7276656c2d74ull) ^ static_cast<uint64_t>(birthTime));
  static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string unique;
  for (size_t i = 0; i < UniqueLength; ++i) {
    unique += Letters[x % (sizeof Letters - 1)];
    x /= sizeof Letters - 1;
  }
  return unique;
}

bool TempFiles::isTempNameOf(const std::string& name, const std::string& targetName) {
  const std::string stem = tempStemOf(targetName);
  const size_t markerLength = std::strlen(TempMarker);
  if (name.size() != stem.size() + markerLength + UniqueLength) return false;
  if (name.compare(0, stem.size(), stem) != 0) return false;
  if (name.compare(stem.size(), markerLength, TempMarker) != 0) return false;
  for (size_t i = name.size() - UniqueLength; i < name.size(); ++i) {
    if (!isUniqueCharacter(name[i])) return false;
  }
  return true;
}

void TempFiles::removeAbandonedTempFilesOf(const char* target) {
  const size_t length = PathNames::nameStart(target);
  const std::string folder = length == 0 ? "." : std::string(target, length - 1);
  const std::string name = target + length;
  std::vector<std::string> entries;
  if (!FileSystem::listFolder(length == 1 ? "/" : folder.c_str(), entries)) return;
  for (const std::string& entry : entries) {
    if (isTempNameOf(entry, name)) removeAbandonedTempFile((folder + "/" + entry).c_str());
  }
}
