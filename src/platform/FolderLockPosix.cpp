#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <utility>

// Implementation notes. flock on the folder's own descriptor: it needs no
// file and no write access, and the system drops it when the process ends.
// flock belongs to the open file, so a second open of the same folder in this
// process would wait for the first: the process keeps one descriptor per
// folder and counts its users.

namespace {

struct Held {
  int fd;
  unsigned users;
};

// Never destroyed: a FolderLock that lives until the process ends (the
// working folder's) still finds it in its destructor.
std::map<std::pair<uint64_t, uint64_t>, Held>& heldFolders() {
  static auto* held = new std::map<std::pair<uint64_t, uint64_t>, Held>();
  return *held;
}

}  // namespace

FolderLock::Result FolderLock::lock(const char* path, bool wait) {
  unlock();
  int fd;
  do {
    fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return LockFailed;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    close(fd);
    return LockFailed;
  }
  const std::pair<uint64_t, uint64_t> key(static_cast<uint64_t>(info.st_dev),
                                          static_cast<uint64_t>(info.st_ino));
  auto entry = heldFolders().find(key);
  if (entry != heldFolders().end()) {
    close(fd);
    ++entry->second.users;
  } else {
    // Asked again every few milliseconds: flock itself waits without a bound.
    constexpr unsigned PauseMilliseconds = 5;
    unsigned waited = 0;
    int result;
    for (;;) {
      result = flock(fd, LOCK_EX | LOCK_NB);
      if (result == 0) break;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK || !wait || waited >= MaxWaitMilliseconds) break;
      const timespec pause = {0, static_cast<long>(PauseMilliseconds) * 1000000};
      nanosleep(&pause, nullptr);
      waited += PauseMilliseconds;
    }
    if (result != 0) {
      const bool busy = errno == EWOULDBLOCK;
      close(fd);
      return busy ? InUse : LockFailed;
    }
    heldFolders()[key] = Held{fd, 1};
  }
  held_ = true;
  device_ = key.first;
  index_ = key.second;
  return Locked;
}

void FolderLock::unlock() {
  if (!held_) return;
  held_ = false;
  auto entry = heldFolders().find(std::make_pair(device_, index_));
  if (entry == heldFolders().end() || --entry->second.users > 0) return;
  close(entry->second.fd);
  heldFolders().erase(entry);
}
