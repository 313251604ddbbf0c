#include "platform/FileSystem.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The part of FileSystem that is the same everywhere: temporary names, what
// follows from the probe, and writing a staged file into place. The system
// calls are in FileSystemPosix.cpp or FileSystemWindows.cpp.

namespace {

constexpr size_t UniqueLength = 6;  // the XXXXXX of mkstemp

bool isUniqueCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t folderLength(const char* path) {
  const char* slash = nullptr;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') slash = p;
  }
  return slash == nullptr ? 0 : static_cast<size_t>(slash - path + 1);
}

}  // namespace

std::string FileSystem::tempStemOf(const std::string& targetName) {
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

std::string FileSystem::uniqueOfIdentity(uint64_t index, int64_t birthTime) {
  uint64_t x = mix(mix(index ^ 0x6b6f7276656c2d74ull) ^ static_cast<uint64_t>(birthTime));
  static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string unique;
  for (size_t i = 0; i < UniqueLength; ++i) {
    unique += Letters[x % (sizeof Letters - 1)];
    x /= sizeof Letters - 1;
  }
  return unique;
}

bool FileSystem::isTempNameOf(const std::string& name, const std::string& targetName) {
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

bool FileSystem::isReadableFile(const char* path) { return probeReadableFile(path) >= 0; }

bool FileSystem::isBeside(const char* from, const char* to) {
  const size_t length = folderLength(from);
  return length == folderLength(to) && std::strncmp(from, to, length) == 0;
}

namespace {

// Copies all of `source`, from its start, into `target` at its position and
// flushes it; false on a failed read or write.
bool copyWhole(std::FILE* source, std::FILE* target) {
  std::rewind(source);
  char chunk[65536];
  size_t count;
  while ((count = std::fread(chunk, 1, sizeof chunk, source)) > 0) {
    if (std::fwrite(chunk, 1, count, target) != count) return false;
  }
  return !std::ferror(source) && std::fflush(target) == 0;
}

}  // namespace

// Implementation notes. The old bytes are the only copy of a good map, so
// they are not touched before the room for the new ones is secured: reserved
// without changing the file (its size stays, so a reader sees the old map),
// or, where the file system cannot reserve, won by writing the new bytes
// after the old ones first, which a failure cuts off again. Once the room is
// there the overwrite needs no new blocks, so only a failing device can stop
// it half-way.
bool FileSystem::writeIntoFile(const char* from, const char* to, SpaceReserver reserve) {
  const long long newSize = probeReadableFile(from);
  FileIdentity old;
  if (newSize < 0 || !getFileIdentity(to, &old)) return false;
  std::FILE* source = std::fopen(from, "rb");
  if (source == nullptr) return false;
  // "r+b" opens only a file that exists, and cuts nothing.
  std::FILE* target = std::fopen(to, "r+b");
  if (target == nullptr) {
    std::fclose(source);
    return false;
  }
  const uint64_t size = static_cast<uint64_t>(newSize);
  bool ok = false;
  switch (reserve(target, size)) {
    case Reserved:
      ok = true;
      break;
    case NoRoom:
      break;
    case CannotReserve:
      ok = std::fseek(target, 0, SEEK_END) == 0 && copyWhole(source, target) && syncFile(target);
      if (!ok) truncateFile(target, old.size);
      break;
  }
  if (ok) {
    std::rewind(target);
    ok = copyWhole(source, target) && truncateFile(target, size) && syncFile(target);
  }
  if (std::fclose(target) != 0) ok = false;
  std::fclose(source);
  return ok && removeFile(from);
}

void FileSystem::removeAbandonedTempFilesOf(const char* target) {
  const size_t length = folderLength(target);
  const std::string folder = length == 0 ? "." : std::string(target, length - 1);
  const std::string name = target + length;
  std::vector<std::string> entries;
  if (!listFolder(length == 1 ? "/" : folder.c_str(), entries)) return;
  for (const std::string& entry : entries) {
    if (isTempNameOf(entry, name)) removeAbandonedTempFile((folder + "/" + entry).c_str());
  }
}
