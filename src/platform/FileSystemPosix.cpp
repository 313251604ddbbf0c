#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int64_t NanosecondsPerSecond = 1000000000;

// Saturates beyond the years 1677 and 2262, which a file's times can reach
// (touch -d); the change time, which nobody sets, stays exact.
int64_t toNanoseconds(const timespec& time) {
  constexpr int64_t Largest = std::numeric_limits<int64_t>::max();
  constexpr int64_t Smallest = std::numeric_limits<int64_t>::min();
  const int64_t seconds = static_cast<int64_t>(time.tv_sec);
  if (seconds >= Largest / NanosecondsPerSecond) return Largest;
  if (seconds <= Smallest / NanosecondsPerSecond) return Smallest;
  return seconds * NanosecondsPerSecond + time.tv_nsec;
}

constexpr int MaxLinkHops = 40;

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

// The descriptors that hold this process's temporary files locked, by name.
// flock belongs to the open file, not to the process: other opens and closes
// of the same file (the XML writer's, a reader's) leave it in place.
std::map<std::string, int>& heldTemporaries() {
  static std::map<std::string, int> held;
  return held;
}

void release(const std::string& name) {
  auto entry = heldTemporaries().find(name);
  if (entry == heldTemporaries().end()) return;
  close(entry->second);
  heldTemporaries().erase(entry);
}

}  // namespace

void FileSystem::keepLockedUntilGone(const std::string& path, intptr_t lock) {
  auto entry = heldTemporaries().find(path);
  if (entry != heldTemporaries().end()) close(entry->second);
  heldTemporaries()[path] = static_cast<int>(lock);
}

bool FileSystem::writeWholeFile(const char* path, const void* data, size_t size) {
  int fd = open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  const char* next = static_cast<const char*>(data);
  size_t left = size;
  bool ok = true;
  while (ok && left > 0) {
    ssize_t written = ::write(fd, next, left);
    if (written < 0) {
      ok = errno == EINTR;
      continue;
    }
    next += written;
    left -= static_cast<size_t>(written);
  }
  // Synced before the rename, so a crash cannot leave a renamed empty file.
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  return ok;
}

bool FileSystem::syncFile(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  int result;
  do {
    result = fsync(fileno(file));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

FileSystem::Creation FileSystem::createNewFile(const char* path) {
  int fd;
  do {
    fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == EEXIST ? AlreadyExists : CreationFailed;
  close(fd);
  return Created;
}

bool FileSystem::replaceFile(const char* from, const char* to) {
  if (!isBeside(from, to)) return writeIntoFile(from, to);
  mode_t mode;
  struct stat info;
  if (stat(to, &info) == 0) {
    // Owner first: a change of owner clears set-user-ID bits set before it.
    // Not allowed to give the file away: the group may still be ours to give;
    // else the file stays the process's own.
    if (chown(from, info.st_uid, info.st_gid) != 0 &&
        chown(from, static_cast<uid_t>(-1), info.st_gid) != 0) {
      errno = 0;
    }
    mode = info.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (chmod(from, mode) != 0 || std::rename(from, to) != 0) return false;
  release(from);
  release(to);
  return true;
}

bool FileSystem::removeFile(const char* path) {
  // Removed while still locked, so that no other run meets it unlocked.
  const bool removed = std::remove(path) == 0;
  if (removed) release(path);
  return removed;
}

bool FileSystem::getFileIdentity(const char* path, FileIdentity* identity) {
  struct stat info;
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  identity->device = static_cast<uint64_t>(info.st_dev);
  identity->fileIndex = static_cast<uint64_t>(info.st_ino);
  identity->fileIndexHigh = 0;
  identity->size = static_cast<uint64_t>(info.st_size);
  identity->modifiedTime = toNanoseconds(info.st_mtim);
  identity->changedTime = toNanoseconds(info.st_ctim);
  return true;
}

bool FileSystem::isSameFile(const char* a, const char* b) {
  struct stat first;
  struct stat second;
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

int64_t FileSystem::getFileClockTime() {
  // File times come from the real-time clock, not from a monotonic one.
  timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return 0;
  return toNanoseconds(now);
}

bool FileSystem::resolveLinks(const char* path, std::string& resolved) {
  std::string current = path;
  for (int hop = 0; hop <= MaxLinkHops; ++hop) {
    struct stat info;
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      resolved = current;
      return true;
    }
    std::vector<char> buffer(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    ssize_t length = readlink(current.c_str(), buffer.data(), buffer.size());
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return false;
    std::string link(buffer.data(), static_cast<size_t>(length));
    current = link[0] == '/' ? link : folderOf(current) + link;
  }
  return false;
}

bool FileSystem::listFolder(const char* folder, std::vector<std::string>& names) {
  DIR* dir = opendir(folder);
  if (dir == nullptr) return false;
  names.clear();
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  closedir(dir);
  return true;
}

std::string FileSystem::getTemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  std::string result = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

FileSystem::WriteAccess FileSystem::getWriteAccess(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0) return NoFile;
  if (!S_ISREG(info.st_mode)) return NotAFile;
  // Asked, not opened: an open for writing would tell a watching game server
  // the map changed. Root passes on every file, as its writes do.
  return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0 ? WritableFile : UnwritableFile;
}

long long FileSystem::probeReadableFile(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ProbeCannotOpen;
  struct stat info;
  long long result = ProbeNotRegular;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) result = static_cast<long long>(info.st_size);
  close(fd);
  return result;
}

FileSystem::Reservation FileSystem::reserveSpace(std::FILE* file, uint64_t size) {
  // fallocate refuses a length of 0; nothing needs room then.
  if (size == 0) return Reserved;
  if (size > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return NoRoom;
  int result;
  do {
    result = fallocate(fileno(file), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  if (result == 0) return Reserved;
  // Only a file system that lacks the call is worked around; any other
  // failure refuses the write.
  return errno == EOPNOTSUPP || errno == ENOSYS ? CannotReserve : NoRoom;
}

bool FileSystem::truncateFile(std::FILE* file, uint64_t size) {
  if (std::fflush(file) != 0) return false;
  if (size > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
  int result;
  do {
    result = ftruncate(fileno(file), static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

std::string FileSystem::getCurrentFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

bool FileSystem::changeCurrentFolder(const char* path) { return chdir(path) == 0; }
