/*
 * Turns the wanted moment into a FILETIME, from given seconds or the system clock, and has one
 * helper open the path and stamp access and write time with it.
 */
#include "support/files/FileTimes.h"

#include <windows.h>

#include <filesystem>

const long FileTimeStepNanoseconds = 100;

namespace {

bool setTimes(const std::string& path, const FILETIME& time) {
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open folders too.
  HANDLE file = CreateFileW(std::filesystem::u8path(path).wstring().c_str(), FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool set = SetFileTime(file, nullptr, &time, &time) != 0;
  return CloseHandle(file) && set;
}

}  // namespace

bool setFileModifiedTime(const std::string& path, int64_t seconds, long nanoseconds) {
  // 100 ns ticks since 1601-01-01.
  const int64_t ticks = seconds * 10000000 + nanoseconds / 100 + 116444736000000000;
  // 1 s and 250 ns give 10000000 + 2 + 116444736000000000 = 116444736010000002; a moment before
  // 1601 is refused.
  if (ticks < 0) return false;
  ULARGE_INTEGER value;
  value.QuadPart = static_cast<uint64_t>(ticks);
  FILETIME time{value.LowPart, value.HighPart};
  return setTimes(path, time);
}

bool touchFile(const std::string& path) {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  return setTimes(path, now);
}
