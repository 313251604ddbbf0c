#pragma once

// The few file operations beyond plain stdio that the XML layer, the download
// and the map replacement need: checking that a file can be read before it is
// parsed, replacing a file atomically through a temporary file beside it
// (synced to disk before the rename), following symbolic links to the file
// they name, and finding the temporary files a killed run left behind.
//
// Temporary files are always named "<target><TempMarker><6 letters or
// digits>" and are created exclusively: an existing file is never opened,
// truncated or replaced by the creation.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

class FileSystem {
 public:
  // Infix of every temporary file name, between the target's name and the
  // six unique characters.
  static constexpr const char* TempMarker = ".ktmp-";

  // True when `path` names a regular file that this process can open for reading.
  static bool isReadableFile(const char* path);

  // Creates a new, empty, uniquely named file beside `target` (never an
  // existing one), readable and writable by this user only, and stores its
  // name in `tempName`. replaceFile() gives it its final mode. False when no
  // file could be created (missing or read-only folder).
  static bool createTempFileBeside(const char* target, std::string& tempName);

  // The same, opened for binary writing; null when no file could be created.
  // The caller closes the stream and renames or removes the file.
  static std::FILE* openTempFileBeside(const char* target, std::string& tempName);

  // True when `name` (a name without folder) has the shape of a temporary
  // file made beside a file named `targetName` in the same folder.
  static bool isTempNameOf(const std::string& name, const std::string& targetName);

  // Replaces the content of the existing file `path` with `size` bytes of
  // `data` and forces them to disk; false on any failure to write or close.
  static bool writeWholeFile(const char* path, const void* data, size_t size);

  // Flushes `file` and forces its content to disk, so that a crash after a
  // later rename cannot leave an empty file in place of a good one. False on
  // any failure. The file stays open.
  static bool syncFile(std::FILE* file);

  // Renames `from` over `to` in one step; false on failure.
  static bool renameFile(const char* from, const char* to);

  // Gives the file `from` the permission bits of `to`, and its owner and group
  // as far as the process may (the ordinary mode of a new file when `to` does
  // not exist), then renames it over `to`. False when the mode cannot be set
  // or the rename fails; `from` is then still there. A hard link to the old
  // `to` keeps the old content: a rename cannot carry it over.
  static bool replaceFile(const char* from, const char* to);

  // Removes the file `path`; false on failure.
  static bool removeFile(const char* path);

  // Follows `path` through symbolic links (at most 40) to the path of the
  // file they end at, which need not exist; a relative link is taken from the
  // link's own folder. A path that is no link comes back unchanged. False for
  // a loop or a link that cannot be read.
  static bool resolveLinks(const char* path, std::string& resolved);

  // The names in folder `folder` ("." and ".." left out); false when it
  // cannot be read.
  static bool listFolder(const char* folder, std::vector<std::string>& names);

  // True when `path` itself (not followed) is a regular file owned by this
  // process's user with no other hard link: a file the process may have made
  // and no one else reaches by another name.
  static bool isOwnUnlinkedFile(const char* path);
};
