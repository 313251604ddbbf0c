#pragma once

// Setting a file's modification time from a test, as touch -d does.

#include <cstdint>
#include <string>

// Sets the modification and access time of `path` to `seconds`.`nanoseconds`
// after 1970-01-01 UTC. Windows keeps times in 100 ns steps: the rest is
// dropped there. False on failure.
bool setFileModifiedTime(const std::string& path, int64_t seconds, long nanoseconds);

// The step of file times: 1 ns on POSIX, 100 ns on Windows.
extern const long FileTimeStepNanoseconds;

// Sets both times of `path` to now. False on failure.
bool touchFile(const std::string& path);
