#include "platform/FileSystem.h"

#include <io.h>
#include <windows.h>

#include <cstdint>

// Implementation notes: paths arrive in the ANSI code page, the encoding that
// fopen and the XML library's file names use on Windows, and are widened for
// the wide-character calls. Sharing modes let other readers and a later
// rename go on while a file is open here.

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Empty on a path that does not convert.
std::wstring widen(const char* path) {
  int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (length <= 1) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, &wide[0], length) != length) {
    return std::wstring();
  }
  wide.resize(static_cast<size_t>(length - 1));
  return wide;
}

// Six letters and digits, different on every call of the process.
std::string uniqueSuffix() {
  static uint64_t calls = 0;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  uint64_t state = static_cast<uint64_t>(now.QuadPart) ^ (++calls * 0x9E3779B97F4A7C15ull) ^
                   (static_cast<uint64_t>(GetCurrentProcessId()) << 32);
  static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    suffix += Letters[(state >> 33) % (sizeof Letters - 1)];
  }
  return suffix;
}

}  // namespace

bool FileSystem::isReadableFile(const char* path) {
  std::wstring wide = widen(path);
  if (wide.empty()) return false;
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened at all.
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool regular = GetFileType(file) == FILE_TYPE_DISK;
  CloseHandle(file);
  return regular;
}

bool FileSystem::createTempFileBeside(const char* target, std::string& tempName) {
  // A new file takes the permissions its folder hands down, which is what the
  // replaced file had unless someone changed that one by hand.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = std::string(target) + ".tmp-" + uniqueSuffix();
    std::wstring wide = widen(name.c_str());
    if (wide.empty()) return false;
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, ShareAll, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      tempName = name;
      return true;
    }
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool FileSystem::writeWholeFile(const char* path, const void* data, size_t size) {
  std::wstring wide = widen(path);
  if (wide.empty()) return false;
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, ShareAll, nullptr, TRUNCATE_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const char* next = static_cast<const char*>(data);
  size_t left = size;
  bool ok = true;
  while (ok && left > 0) {
    DWORD piece = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD written = 0;
    ok = WriteFile(file, next, piece, &written, nullptr) != 0 && written > 0;
    next += written;
    left -= written;
  }
  // On disk before the rename, so a crash cannot leave a renamed empty file.
  if (ok && !FlushFileBuffers(file)) ok = false;
  if (!CloseHandle(file)) ok = false;
  return ok;
}

bool FileSystem::syncFile(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  intptr_t handle = _get_osfhandle(_fileno(file));
  if (handle == -1) return false;
  return FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0;
}

FileSystem::Creation FileSystem::createNewFile(const char* path) {
  std::wstring wide = widen(path);
  if (wide.empty()) return CreationFailed;
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, ShareAll, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return Created;
  }
  DWORD error = GetLastError();
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? AlreadyExists
                                                                     : CreationFailed;
}

bool FileSystem::renameFile(const char* from, const char* to) {
  std::wstring wideFrom = widen(from);
  std::wstring wideTo = widen(to);
  if (wideFrom.empty() || wideTo.empty()) return false;
  return MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool FileSystem::removeFile(const char* path) {
  std::wstring wide = widen(path);
  return !wide.empty() && DeleteFileW(wide.c_str()) != 0;
}
