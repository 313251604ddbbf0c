#include "platform/FileSystem.h"

#include <cstdio>
#include <cstring>

#include "platform/PathNames.h"

// The part of FileSystem that is the same everywhere: what follows from the
// probe, and writing a staged file into place. The system calls are in
// FileSystemPosix.cpp or FileSystemWindows.cpp.

bool FileSystem::isReadableFile(const char* path) { return probeReadableFile(path) >= 0; }

bool FileSystem::isBeside(const char* from, const char* to) {
  const size_t length = PathNames::nameStart(from);
  return length == PathNames::nameStart(to) && std::strncmp(from, to, length) == 0;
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
