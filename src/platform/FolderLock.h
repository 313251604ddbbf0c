#pragma once

// An exclusive lock on a folder among processes, so that two runs of the
// program do not work in one folder at once: one holds the working folder for
// its whole life, and a map is put in place under the lock of the folder it
// lies in. The lock belongs to the folder itself (its device and inode; on
// Windows its volume and file index), whatever path names it, and puts no
// file into it, so it also works in a folder that takes no new file. It goes
// with the process: a killed run holds nothing.
//
// Within one process the lock is shared: a second FolderLock on a folder the
// process holds already is granted at once, and the folder is let go when
// the last one goes (the working folder may be the save folder).

#include <cstdint>

class FolderLock {
 public:
  enum Result {
    Locked,     // this process holds the folder now
    InUse,      // another process holds it (also after the longest wait)
    LockFailed  // no such folder, or the system has no lock for it
  };

  FolderLock() = default;
  ~FolderLock() { unlock(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Locks the folder `path`; with `wait` until the process holding it lets
  // go, but no longer than MaxWaitMilliseconds (a folder another run holds
  // for its life, its working folder, would hold the caller for ever), else
  // at once or not at all. A lock already held by this object is let go
  // first.
  static constexpr unsigned MaxWaitMilliseconds = 10000;
  Result lock(const char* path, bool wait);

  // Lets the folder go (the system's lock once no FolderLock of this process
  // holds it any more). Nothing happens when nothing is held.
  void unlock();

  bool isLocked() const { return held_; }

 private:
  bool held_ = false;
  // The held folder's identity, the key of the process's lock table.
  uint64_t device_ = 0;
  uint64_t index_ = 0;
};
