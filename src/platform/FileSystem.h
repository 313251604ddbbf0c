#pragma once

// The few file operations beyond plain stdio that the XML layer, the download
// and the map replacement need: probing a file before it is read, replacing a
// file atomically by renaming a staged file over it (synced to disk before
// the rename) or, where its folder takes no new file, writing it in place
// only once the room is secured, the process's current folder, following
// symbolic links to the file they name, listing a folder, and telling
// whether a file changed since it was last read (its identity and the clock
// its times come from). The program's own temporary files, their names and
// their leftovers are TempFiles'.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

  // The system's folder for temporary files (TMPDIR or /tmp; Windows:
  // GetTempPath), without a trailing separator; empty when there is none.
  static std::string getTemporaryFolder();

  // What opening `path` for writing would find (links followed), without
  // changing it or creating it.
  enum WriteAccess { NoFile, WritableFile, UnwritableFile, NotAFile };
  static WriteAccess getWriteAccess(const char* path);

  // Replaces the content of the existing file `path` with `size` bytes of
  // `data` and forces them to disk; false on any failure to write or close.
  static bool writeWholeFile(const char* path, const void* data, size_t size);

  // Flushes `file` and forces its content to disk, so that a crash after a
  // later rename cannot leave an empty file in place of a good one. False on
  // any failure. The file stays open.
  static bool syncFile(std::FILE* file);

  enum Creation { Created, AlreadyExists, CreationFailed };

  // Creates the empty file `path` only when nothing has that name yet, and
  // closes it. (fopen's "x" mode is missing from the Windows C library, which
  // would truncate an existing file instead.)
  static Creation createNewFile(const char* path);

  // Gives the file `from` the permission bits of `to`, and its owner and group
  // as far as the process may (the ordinary mode of a new file when `to` does
  // not exist), then renames it over `to`. False when the mode cannot be set
  // or the rename fails; `from` is then still there. A hard link to the old
  // `to` keeps the old content: a rename cannot carry it over. On Windows the
  // file takes the access rules (DACL) and the read-only flag of `to`
  // instead, and keeps its owner.
  // When `from` is not in the folder of `to` (staged elsewhere, because that
  // folder takes no new file), its content is written into the existing `to`
  // in place instead, which keeps all that `to` had, and `from` is removed.
  static bool replaceFile(const char* from, const char* to);

  // Removes the file `path`; false on failure.
  static bool removeFile(const char* path);

  // Keeps `lock`, an open descriptor (Windows: a HANDLE) that holds the file
  // `path` locked, open until replaceFile() or removeFile() is done with that
  // path (the rename or the removal happens under the lock), then closes it.
  // A lock already kept for `path` is closed. For TempFiles.
  static void keepLockedUntilGone(const std::string& path, intptr_t lock);

  // Fills `identity` for the file `path` names, links followed. False, with
  // `identity` unchanged, when there is no such file or it is not a regular
  // file. Reads no content; a Windows implementation may open a handle
  // without read access.
  static bool getFileIdentity(const char* path, FileIdentity* identity);

  // True when `a` and `b` name one existing file or folder (links followed):
  // the same device and inode (Windows: volume and file index).
  static bool isSameFile(const char* a, const char* b);

  // The current time of the wall clock that file times are taken from, in the
  // unit and origin of FileIdentity's times. Not monotonic: it follows the
  // system's clock when that is set. 0 when the clock cannot be read.
  static int64_t getFileClockTime();
  // Follows `path` through symbolic links (at most 40) to the path of the
  // file they end at, which need not exist; a relative link is taken from the
  // link's own folder. A path that is no link comes back unchanged. False for
  // a loop or a link that cannot be read; on Windows also for a link to
  // nothing, which the system cannot follow (a followed link comes back with
  // forward slashes there).
  static bool resolveLinks(const char* path, std::string& resolved);

  // The names in folder `folder` ("." and ".." left out); false when it
  // cannot be read.
  static bool listFolder(const char* folder, std::vector<std::string>& names);

  // What one open of `path` for reading finds: the size in bytes (0 or more)
  // of a regular file, ProbeNotRegular for anything else that opens (a
  // folder), ProbeCannotOpen when it cannot be opened as stdio's mode "r"
  // would open it. Saves a reader the separate probe, check and size calls.
  static constexpr long long ProbeCannotOpen = -1;
  static constexpr long long ProbeNotRegular = -2;
  static long long probeReadableFile(const char* path);

  // True when `from` and `to` name files in the same folder (as written).
  static bool isBeside(const char* from, const char* to);

  // The absolute path of the process's current folder; empty when it
  // cannot be told (it was removed, on some systems).
  static std::string getCurrentFolder();

  // Makes `path` the process's current folder; false on failure.
  static bool changeCurrentFolder(const char* path);

  // What reserveSpace() secured.
  enum Reservation {
    Reserved,       // the room is there
    NoRoom,         // the disk (or the quota) is full; the file is as it was
    CannotReserve,  // the file system cannot reserve; the file is as it was
  };
  using SpaceReserver = Reservation (*)(std::FILE* file, uint64_t size);

  // Secures the disk room for the first `size` bytes of the open `file`
  // without changing its content or its size (fallocate with KEEP_SIZE; on
  // Windows its allocation size), so that writing that many bytes from its
  // start cannot run out of space.
  static Reservation reserveSpace(std::FILE* file, uint64_t size);

  // Flushes `file` and cuts or extends it to `size` bytes; false on failure.
  static bool truncateFile(std::FILE* file, uint64_t size);

  // Writes the content of `from` into the existing file `to` in place and
  // forces it to disk, then removes `from`; false on any failure to read,
  // write or close (`from` is then still there). The room for the new
  // content is secured before the first old byte is overwritten, through
  // `reserve` or, where it cannot reserve, by writing the new content after
  // the old first: a full disk leaves `to` byte for byte as it was.
  static bool writeIntoFile(const char* from, const char* to,
                            SpaceReserver reserve = &reserveSpace);
};
