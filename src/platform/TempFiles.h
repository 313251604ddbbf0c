#pragma once

// The program's own rules for its temporary files, apart from the file
// system's primitives (FileSystem): how a temporary file beside a target is
// named and made, how its name is told from others, and which leftovers of a
// killed run may be removed.
//
// Temporary files are always named "<target's name><TempMarker><6 letters or
// digits>" (the target's name cut short when the whole would not fit in a
// file name) and are created exclusively: an existing file is never opened,
// truncated or replaced by the creation. The six characters are worked out
// from the new file's own identity (inode and birth time; on Windows file
// index and creation time), so that a file of that shape which the program
// did not make does not match its name.
// Each is held locked by the process that made it until it is renamed or
// removed through FileSystem, so that no other run (nor this one) takes it
// for a leftover while it is in use; the lock goes with the process, so a
// killed run's files can be told and removed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class TempFiles {
 public:
  // Infix of every temporary file name, between the target's name and the
  // six unique characters.
  static constexpr const char* TempMarker = ".ktmp-";

  // Creates a new, empty, uniquely named file beside `target` (never an
  // existing one), readable and writable by this user only (on Windows: with
  // the access rules its folder hands down), holds it locked and stores its
  // name in `tempName`. FileSystem::replaceFile() gives it its final mode.
  // False when no file could be created (missing or read-only folder).
  static bool createTempFileBeside(const char* target, std::string& tempName);

  // The same, opened for binary writing; null when no file could be created.
  // The caller closes the stream and renames or removes the file (the lock
  // lasts until then, past the stream's close).
  static std::FILE* openTempFileBeside(const char* target, std::string& tempName);

  // True when `name` (a name without folder) has the shape of a temporary
  // file made beside a file named `targetName` in the same folder.
  static bool isTempNameOf(const std::string& name, const std::string& targetName);

  // The part of a temporary file's name before TempMarker: `targetName`
  // itself, or its first MaxTempStemLength bytes (cut before a UTF-8
  // sequence, never inside one) when the whole name would be too long.
  static constexpr size_t MaxTempStemLength = 255 - 12;
  static std::string tempStemOf(const std::string& targetName);

  // The six characters of the temporary file whose file index (POSIX: inode
  // number; Windows: 64-bit file index) is `index` and whose birth time
  // (POSIX: nanoseconds, 0 where the file system keeps none; Windows:
  // creation time in FILETIME ticks) is `birthTime`. The birth time tells a
  // new file apart where a file system hands a freed index out again.
  static std::string uniqueOfIdentity(uint64_t index, int64_t birthTime);

  // Removes `path` when it is a temporary file this program made that no
  // running process holds any more: a leftover of a run that was killed. It
  // must be a regular file (not followed), of this process's user, with a
  // single link, whose name matches its identity. True when it was removed;
  // every other file is left exactly as it is.
  static bool removeAbandonedTempFile(const char* path);

  // Removes every temporary file of `target`'s name beside it that
  // removeAbandonedTempFile() finds abandoned.
  static void removeAbandonedTempFilesOf(const char* target);
};
