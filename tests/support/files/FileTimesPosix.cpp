/*
 * Sets access and modification time through utimensat, which resolves relative paths against the
 * working directory and follows symbolic links.
 */
#include "support/files/FileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>

const long FileTimeStepNanoseconds = 1;

bool setFileModifiedTime(const std::string& path, int64_t seconds, long nanoseconds) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool touchFile(const std::string& path) {
  return utimensat(AT_FDCWD, path.c_str(), nullptr, 0) == 0;
}
