#include "updater/WorkingFolder.h"

#include "platform/FileSystem.h"

WorkingFolder::WorkingFolder() : path_(FileSystem::getCurrentFolder()) {}

WorkingFolder::State WorkingFolder::check() {
  if (path_.empty()) return State::Ready;
  bool moved = false;
  if (!FileSystem::isSameFile(".", path_.c_str())) {
    if (!FileSystem::changeCurrentFolder(path_.c_str())) return State::Missing;
    lock_.unlock();
    needsLock_ = true;
    moved = true;
  }
  if (needsLock_) {
    // A folder that cannot be locked at all (no lock on its file system) is
    // worked in all the same, as at start-up.
    if (lock_.lock(".", false) == FolderLock::InUse) return State::InUse;
    needsLock_ = false;
    moved = true;
  }
  return moved ? State::Moved : State::Ready;
}
