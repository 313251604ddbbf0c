#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

bool FileSystem::isReadableFile(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  close(fd);
  return regular;
}

bool FileSystem::createTempFileBeside(const char* target, std::string& tempName) {
  std::string pattern = std::string(target) + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return false;
  // mkstemp makes the file private; a replaced file keeps the mode it had.
  mode_t mode;
  struct stat info;
  if (stat(target, &info) == 0) {
    mode = info.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool modeSet = fchmod(fd, mode) == 0;
  bool closed = close(fd) == 0;
  if (!modeSet || !closed) {
    unlink(name.data());
    return false;
  }
  tempName = name.data();
  return true;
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

bool FileSystem::renameFile(const char* from, const char* to) { return std::rename(from, to) == 0; }

bool FileSystem::removeFile(const char* path) { return std::remove(path) == 0; }

long long FileSystem::getFileSize(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0) return -1;
  return static_cast<long long>(info.st_size);
}
