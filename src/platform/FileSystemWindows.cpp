#include "platform/FileSystem.h"
#include "platform/WideText.h"

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Implementation notes: paths arrive in the ANSI code page, the encoding that
// fopen and the XML library's file names use on Windows (UTF-8 through the
// program's manifest), and are widened for the wide-character calls. Sharing
// modes let other readers and a later rename go on while a file is open here.
// A new file takes the access rules its folder hands down; a replacement
// takes the rules of the file it replaces (Windows has no mode bits to copy).

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// 100-nanosecond ticks from 1601-01-01 to 1970-01-01.
constexpr int64_t EpochDifferenceTicks = 116444736000000000;

// FILETIME ticks as nanoseconds since 1970, saturated beyond the years 1677 and 2262.
int64_t toNanoseconds(int64_t ticks) {
  constexpr int64_t Largest = std::numeric_limits<int64_t>::max();
  constexpr int64_t Smallest = std::numeric_limits<int64_t>::min();
  const int64_t sinceEpoch = ticks - EpochDifferenceTicks;
  if (sinceEpoch >= Largest / 100) return Largest;
  if (sinceEpoch <= Smallest / 100) return Smallest;
  return sinceEpoch * 100;
}

// Closes a handle when it goes.
struct HandleCloser {
  void operator()(void* handle) const { CloseHandle(static_cast<HANDLE>(handle)); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// A handle that reads attributes (and `access`), never content.
OwnedHandle openForAttributes(const std::wstring& path, DWORD flags, DWORD access = 0) {
  // Backup semantics let a folder be opened too, to be told apart.
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | access, ShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  return OwnedHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// The handles that hold this process's temporary files locked, by name.
std::map<std::string, HANDLE>& heldTemporaries() {
  static std::map<std::string, HANDLE> held;
  return held;
}

void release(const std::string& name) {
  auto entry = heldTemporaries().find(name);
  if (entry == heldTemporaries().end()) return;
  CloseHandle(entry->second);
  heldTemporaries().erase(entry);
}

// Renames `from` over `to` in one step, writing through; false on failure.
bool renameFile(const std::wstring& wideFrom, const std::wstring& wideTo, const char* from,
                const char* to) {
  if (!MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return false;
  }
  release(from);
  release(to);
  return true;
}

}  // namespace

void FileSystem::keepLockedUntilGone(const std::string& path, intptr_t lock) {
  release(path);
  heldTemporaries()[path] = reinterpret_cast<HANDLE>(lock);
}

bool FileSystem::writeWholeFile(const char* path, const void* data, size_t size) {
  std::wstring wide = WideText::widen(path);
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
  std::wstring wide = WideText::widen(path);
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

namespace {

// The attributes SetFileAttributes takes.
DWORD settable(DWORD attributes) {
  return attributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY);
}

DWORD withoutReadOnly(DWORD attributes) {
  const DWORD kept = settable(attributes) & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  return kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
}

// Gives `from` the access rules (the DACL) of the existing file `to`, so that
// rules set on the old file by hand carry over; inherited entries are worked
// out again from the folder. True when `to` does not exist or has no rules of
// its own to give (a file system without access rules).
bool copyAccessRules(const std::wstring& from, const std::wstring& to) {
  PACL rules = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD result = GetNamedSecurityInfoW(to.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                       nullptr, nullptr, &rules, nullptr, &descriptor);
  if (result == ERROR_FILE_NOT_FOUND || result == ERROR_PATH_NOT_FOUND) return true;
  if (result != ERROR_SUCCESS) return false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  bool ok = true;
  if (rules != nullptr && GetSecurityDescriptorControl(descriptor, &control, &revision)) {
    SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                            : UNPROTECTED_DACL_SECURITY_INFORMATION);
    ok = SetNamedSecurityInfoW(const_cast<LPWSTR>(from.c_str()), SE_FILE_OBJECT, what, nullptr,
                               nullptr, rules, nullptr) == ERROR_SUCCESS;
  }
  LocalFree(descriptor);
  return ok;
}

}  // namespace

bool FileSystem::replaceFile(const char* from, const char* to) {
  if (!isBeside(from, to)) return writeIntoFile(from, to);
  std::wstring wideFrom = WideText::widen(from);
  std::wstring wideTo = WideText::widen(to);
  if (wideFrom.empty() || wideTo.empty()) return false;
  if (GetFileAttributesW(wideFrom.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  if (!copyAccessRules(wideFrom, wideTo)) return false;
  // A read-only file stays read-only. Windows will not replace one, so the
  // flag is taken off for the rename and put on whichever file then stands
  // there: the new one, or the old one when the rename failed.
  const DWORD old = GetFileAttributesW(wideTo.c_str());
  const bool readOnly = old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly && !SetFileAttributesW(wideTo.c_str(), withoutReadOnly(old))) return false;
  const bool moved = renameFile(wideFrom, wideTo, from, to);
  if (readOnly) {
    const DWORD now = GetFileAttributesW(wideTo.c_str());
    if (now != INVALID_FILE_ATTRIBUTES) {
      SetFileAttributesW(wideTo.c_str(), settable(now) | FILE_ATTRIBUTE_READONLY);
    }
  }
  return moved;
}

bool FileSystem::removeFile(const char* path) {
  std::wstring wide = WideText::widen(path);
  // Removed while still locked, so that no other run meets it unlocked.
  if (wide.empty() || !DeleteFileW(wide.c_str())) return false;
  release(path);
  return true;
}

bool FileSystem::getFileIdentity(const char* path, FileIdentity* identity) {
  std::wstring wide = WideText::widen(path);
  if (wide.empty()) return false;
  OwnedHandle file = openForAttributes(wide, 0);
  if (file == nullptr || GetFileType(file.get()) != FILE_TYPE_DISK) return false;
  FILE_STANDARD_INFO standard;
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(file.get(), FileStandardInfo, &standard, sizeof standard) ||
      standard.Directory ||
      !GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic)) {
    return false;
  }
  FileIdentity found;
  FILE_ID_INFO id;
  if (GetFileInformationByHandleEx(file.get(), FileIdInfo, &id, sizeof id)) {
    found.device = id.VolumeSerialNumber;
    uint64_t low = 0, high = 0;
    for (int i = 7; i >= 0; --i) low = (low << 8) | id.FileId.Identifier[i];
    for (int i = 15; i >= 8; --i) high = (high << 8) | id.FileId.Identifier[i];
    found.fileIndex = low;
    found.fileIndexHigh = high;
  } else {
    // File systems without 128-bit ids (and older systems) have the 64-bit index.
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file.get(), &information)) return false;
    found.device = information.dwVolumeSerialNumber;
    found.fileIndex =
        (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    found.fileIndexHigh = 0;
  }
  found.size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
  found.modifiedTime = toNanoseconds(basic.LastWriteTime.QuadPart);
  found.changedTime = toNanoseconds(basic.ChangeTime.QuadPart);
  *identity = found;
  return true;
}

bool FileSystem::isSameFile(const char* a, const char* b) {
  std::wstring wideA = WideText::widen(a);
  std::wstring wideB = WideText::widen(b);
  if (wideA.empty() || wideB.empty()) return false;
  OwnedHandle first = openForAttributes(wideA, 0);
  OwnedHandle second = openForAttributes(wideB, 0);
  BY_HANDLE_FILE_INFORMATION one;
  BY_HANDLE_FILE_INFORMATION other;
  return first != nullptr && second != nullptr && GetFileInformationByHandle(first.get(), &one) &&
         GetFileInformationByHandle(second.get(), &other) &&
         one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
         one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

int64_t FileSystem::getFileClockTime() {
  // File times come from the system time, not from the performance counter.
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  ULARGE_INTEGER ticks;
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  return toNanoseconds(static_cast<int64_t>(ticks.QuadPart));
}

bool FileSystem::resolveLinks(const char* path, std::string& resolved) {
  std::wstring wide = WideText::widen(path);
  if (wide.empty()) return false;
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    resolved = path;
    return true;
  }
  // The system follows the whole chain; a link to nothing cannot be followed
  // this way, and is refused.
  OwnedHandle file = openForAttributes(wide, 0);
  if (file == nullptr) return false;
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD length =
      GetFinalPathNameByHandleW(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), 0);
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length =
        GetFinalPathNameByHandleW(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), 0);
  }
  if (length == 0 || length >= buffer.size()) return false;
  std::wstring finalPath(buffer.data(), length);
  // "\\?\C:\..." for a drive, "\\?\UNC\server\..." for a share.
  if (finalPath.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    finalPath = L"\\" + finalPath.substr(7);
  } else if (finalPath.compare(0, 4, L"\\\\?\\") == 0) {
    finalPath = finalPath.substr(4);
  }
  // Forward slashes, as the paths the program builds itself: callers split
  // folder and name at the last '/'.
  for (wchar_t& c : finalPath) {
    if (c == L'\\') c = L'/';
  }
  resolved = WideText::narrow(finalPath.c_str());
  return !resolved.empty();
}

bool FileSystem::listFolder(const char* folder, std::vector<std::string>& names) {
  std::wstring wide = WideText::widen(folder);
  if (wide.empty()) return false;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((wide + L"\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  names.clear();
  do {
    if (wcscmp(entry.cFileName, L".") == 0 || wcscmp(entry.cFileName, L"..") == 0) continue;
    names.push_back(WideText::narrow(entry.cFileName));
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return true;
}

std::string FileSystem::getTemporaryFolder() {
  wchar_t buffer[MAX_PATH + 2];
  DWORD length = GetTempPathW(MAX_PATH + 2, buffer);
  if (length == 0 || length > MAX_PATH + 1) return std::string();
  std::string folder = WideText::narrow(buffer);
  for (char& c : folder) {
    if (c == '\\') c = '/';
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

FileSystem::WriteAccess FileSystem::getWriteAccess(const char* path) {
  std::wstring wide = WideText::widen(path);
  if (wide.empty()) return NoFile;
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return NoFile;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return NotAFile;
  // The read-only flag stops every user, administrators too, as fopen's does.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return UnwritableFile;
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_ACCESS_DENIED ? UnwritableFile : WritableFile;
  }
  CloseHandle(file);
  return WritableFile;
}

long long FileSystem::probeReadableFile(const char* path) {
  std::wstring wide = WideText::widen(path);
  if (wide.empty()) return ProbeCannotOpen;
  // Backup semantics open a folder as well, which then counts as no file, as
  // on POSIX where a folder opens for reading.
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ProbeCannotOpen;
  OwnedHandle file(handle);
  FILE_STANDARD_INFO standard;
  if (GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
      standard.Directory) {
    return ProbeNotRegular;
  }
  return static_cast<long long>(standard.EndOfFile.QuadPart);
}

FileSystem::Reservation FileSystem::reserveSpace(std::FILE* file, uint64_t size) {
  if (size == 0) return Reserved;
  if (size > static_cast<uint64_t>(std::numeric_limits<LONGLONG>::max())) return NoRoom;
  if (std::fflush(file) != 0) return NoRoom;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE) return NoRoom;
  FILE_STANDARD_INFO standard;
  if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
    return CannotReserve;
  }
  // An allocation size below the end of the file would cut it: only ever grown.
  if (standard.AllocationSize.QuadPart >= static_cast<LONGLONG>(size)) return Reserved;
  FILE_ALLOCATION_INFO allocation;
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  if (SetFileInformationByHandle(handle, FileAllocationInfo, &allocation, sizeof allocation)) {
    return Reserved;
  }
  // Only a file system that lacks the call is worked around; any other
  // failure refuses the write.
  const DWORD error = GetLastError();
  // (Wine answers ERROR_CALL_NOT_IMPLEMENTED.)
  return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
                 error == ERROR_INVALID_PARAMETER || error == ERROR_CALL_NOT_IMPLEMENTED
             ? CannotReserve
             : NoRoom;
}

bool FileSystem::truncateFile(std::FILE* file, uint64_t size) {
  if (std::fflush(file) != 0) return false;
  if (size > static_cast<uint64_t>(std::numeric_limits<__int64>::max())) return false;
  return _chsize_s(_fileno(file), static_cast<__int64>(size)) == 0;
}

std::string FileSystem::getCurrentFolder() {
  const DWORD length = GetCurrentDirectoryW(0, nullptr);
  if (length == 0) return std::string();
  std::wstring wide(length, L'\0');
  const DWORD written = GetCurrentDirectoryW(length, &wide[0]);
  if (written == 0 || written >= length) return std::string();
  wide.resize(written);
  return WideText::narrow(wide.c_str());
}

bool FileSystem::changeCurrentFolder(const char* path) {
  const std::wstring wide = WideText::widen(path);
  return !wide.empty() && SetCurrentDirectoryW(wide.c_str()) != 0;
}
