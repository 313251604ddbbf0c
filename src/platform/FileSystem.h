#pragma once

// The few file operations beyond plain stdio that the XML layer and the
// download need: checking that a file can be read before it is parsed, and
// replacing a file atomically through a temporary file beside it, synced to
// disk before the rename. Also what tells whether a file changed since it was
// last read: its identity and the clock its times come from.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// What a file's content is known by without reading it: any write, replacement
// or change of permissions gives a different value in at least one field (as
// long as the change is not within the file system's time-stamp granularity
// of the previous one; callers allow for that). Times are nanoseconds since
// 1970-01-01 00:00 UTC, at the file system's full resolution.
struct FileIdentity {
  uint64_t device = 0;         // POSIX st_dev; Windows: volume serial number
  uint64_t fileIndex = 0;      // POSIX st_ino; Windows: file index (low 64 bits of the file id)
  uint64_t fileIndexHigh = 0;  // 0 on POSIX; Windows: high 64 bits of a 128-bit file id
  uint64_t size = 0;           // bytes
  int64_t modifiedTime = 0;    // POSIX st_mtim; Windows: last-write time
  int64_t changedTime = 0;     // POSIX st_ctim; Windows: change time (FILE_BASIC_INFO)

  bool operator==(const FileIdentity& other) const {
    return device == other.device && fileIndex == other.fileIndex &&
           fileIndexHigh == other.fileIndexHigh && size == other.size &&
           modifiedTime == other.modifiedTime && changedTime == other.changedTime;
  }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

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

  // Fills `identity` for the file `path` names, links followed. False, with
  // `identity` unchanged, when there is no such file or it is not a regular
  // file. Reads no content; a Windows implementation may open a handle
  // without read access.
  static bool getFileIdentity(const char* path, FileIdentity* identity);

  // The current time of the wall clock that file times are taken from, in the
  // unit and origin of FileIdentity's times. Not monotonic: it follows the
  // system's clock when that is set. 0 when the clock cannot be read.
  static int64_t getFileClockTime();
};
