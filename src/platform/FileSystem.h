#pragma once

// The few file operations beyond plain stdio that the XML layer and the
// download need: checking that a file can be read before it is parsed, and
// replacing a file atomically through a temporary file beside it, synced to
// disk before the rename.

#include <cstddef>
#include <cstdio>
#include <string>

class FileSystem {
 public:
  // True when `path` names a regular file that this process can open for reading.
  static bool isReadableFile(const char* path);

  // Creates a new, empty, uniquely named file in the folder of `target` and
  // stores its name in `tempName`. The file gets the permissions of `target`
  // when that exists, else the ordinary ones for a new file. False when no
  // file could be created (missing or read-only folder).
  static bool createTempFileBeside(const char* target, std::string& tempName);

  // Replaces the content of the existing file `path` with `size` bytes of
  // `data` and forces them to disk; false on any failure to write or close.
  static bool writeWholeFile(const char* path, const void* data, size_t size);

  // Flushes `file` and forces its content to disk, so that a crash after a
  // later rename cannot leave an empty file in place of a good one. False on
  // any failure. The file stays open.
  static bool syncFile(std::FILE* file);

  // Renames `from` over `to` in one step; false on failure.
  static bool renameFile(const char* from, const char* to);

  // Removes the file `path`; false on failure.
  static bool removeFile(const char* path);

  // Size in bytes of the file `path`, or -1 when it cannot be examined.
  static long long getFileSize(const char* path);
};
