#include "platform/TempFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace {

constexpr int64_t NanosecondsPerSecond = 1000000000;

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool lockExclusively(int fd, bool wait) {
  int result;
  do {
    result = flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// The characters of the open file's name: from its inode, and its birth time
// where the file system keeps one (a file made on a freed inode differs).
bool uniqueOf(int fd, std::string& unique) {
  struct statx info;
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_INO | STATX_BTIME, &info) != 0) {
    return false;
  }
  const int64_t birth = (info.stx_mask & STATX_BTIME) != 0
                            ? static_cast<int64_t>(info.stx_btime.tv_sec) * NanosecondsPerSecond +
                                  info.stx_btime.tv_nsec
                            : 0;
  unique = TempFiles::uniqueOfIdentity(static_cast<uint64_t>(info.stx_ino), birth);
  return true;
}

// Gives the locked file `fd` its name from its identity: a file without a link
// (O_TMPFILE) is linked in, one with a random name renamed; neither ever
// replaces an existing name.
bool nameByIdentity(int fd, const std::string& folder, const std::string& stem,
                    const char* randomName, std::string& name) {
  std::string unique;
  if (!uniqueOf(fd, unique)) return false;
  name = folder + stem + TempFiles::TempMarker + unique;
  if (randomName == nullptr) {
    if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    // Without the privilege AT_EMPTY_PATH needs: through /proc.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  }
  if (renameat2(AT_FDCWD, randomName, AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return true;
  // A file system without RENAME_NOREPLACE: a new link never replaces either.
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (link(randomName, name.c_str()) != 0) return false;
  unlink(randomName);
  return true;
}

// The new, locked temporary file's descriptor, or -1. The file never carries
// its final name unlocked: an O_TMPFILE file has no name until it is locked
// and linked; a mkstemp one (where O_TMPFILE is missing) is locked before its
// random name, which matches no identity, is changed. Both make the file
// private to this user until replaceFile gives it its final mode, and
// neither touches an existing file.
int createTempDescriptor(const char* target, std::string& tempName) {
  const std::string folder = folderOf(target);
  const std::string stem = TempFiles::tempStemOf(nameOf(target));
  const std::string where = folder.empty() ? "." : folder;
  int fd = open(where.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    std::string name;
    if (lockExclusively(fd, true) && nameByIdentity(fd, folder, stem, nullptr, name)) {
      tempName = name;
      return fd;
    }
    close(fd);
  }
  std::string pattern = folder + stem + TempFiles::TempMarker + "XXXXXX";
  std::vector<char> random(pattern.begin(), pattern.end());
  random.push_back('\0');
  fd = mkostemp(random.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  std::string name;
  if (!lockExclusively(fd, true) || !nameByIdentity(fd, folder, stem, random.data(), name)) {
    unlink(random.data());
    close(fd);
    return -1;
  }
  tempName = name;
  return fd;
}

}  // namespace

bool TempFiles::createTempFileBeside(const char* target, std::string& tempName) {
  std::string name;
  int fd = createTempDescriptor(target, name);
  if (fd < 0) return false;
  FileSystem::keepLockedUntilGone(name, fd);
  tempName = name;
  return true;
}

std::FILE* TempFiles::openTempFileBeside(const char* target, std::string& tempName) {
  std::string name;
  int fd = createTempDescriptor(target, name);
  if (fd < 0) return nullptr;
  // The stream closes its own descriptor; the lock stays with the second one.
  int lock = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  std::FILE* file = lock < 0 ? nullptr : fdopen(fd, "wb");
  if (file == nullptr) {
    if (lock >= 0) close(lock);
    unlink(name.c_str());
    close(fd);
    return nullptr;
  }
  FileSystem::keepLockedUntilGone(name, lock);
  tempName = name;
  return file;
}

bool TempFiles::removeAbandonedTempFile(const char* path) {
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  const std::string name = nameOf(path);
  std::string unique;
  bool abandoned = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
                   info.st_nlink == 1 && uniqueOf(fd, unique) && name.size() > unique.size() &&
                   name.compare(name.size() - unique.size(), unique.size(), unique) == 0 &&
                   lockExclusively(fd, false);
  // Still the same file under that name: nothing was renamed over it meanwhile.
  struct stat now;
  abandoned = abandoned && lstat(path, &now) == 0 && now.st_dev == info.st_dev &&
              now.st_ino == info.st_ino && unlink(path) == 0;
  close(fd);
  return abandoned;
}
