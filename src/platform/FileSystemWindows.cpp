#include "platform/FileSystem.h"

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

std::string narrow(const wchar_t* text) {
  int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return std::string();
  std::string result(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, &result[0], length, nullptr, nullptr);
  result.resize(static_cast<size_t>(length - 1));
  return result;
}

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

// Six letters and digits, unlikely to repeat; a name that exists is passed
// over by the exclusive creation anyway.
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

namespace {

// Where the lock of a temporary file lies: one byte far past any end of file,
// so that it stops no read or write of the content, only another lock.
constexpr DWORD LockOffsetHigh = 0x40000000;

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

bool lockExclusively(HANDLE file) {
  OVERLAPPED where = {};
  where.OffsetHigh = LockOffsetHigh;
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) !=
         0;
}

std::string nameOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The characters of a temporary file's name: from its 64-bit file index (the
// inode number's counterpart) and its creation time, which tell a new file
// apart where a file system reuses indexes.
std::string uniqueOf(const BY_HANDLE_FILE_INFORMATION& information) {
  const uint64_t index =
      (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  const uint64_t created =
      (static_cast<uint64_t>(information.ftCreationTime.dwHighDateTime) << 32) |
      information.ftCreationTime.dwLowDateTime;
  return FileSystem::uniqueOfIdentity(index, static_cast<int64_t>(created));
}

// A new file beside `target`, created exclusively, open for writing, with a
// second handle that holds its lock in `lock`; null when none could be made.
// It is created under a random name, locked, and only then renamed to the
// name its file index gives (never over an existing one), so that it never
// carries that name unlocked.
HANDLE createTempHandle(const char* target, std::string& tempName, HANDLE* lock) {
  const std::string path = target;
  const std::string folder = path.substr(0, path.size() - nameOf(path).size());
  const std::string stem = folder + FileSystem::tempStemOf(nameOf(path)) + FileSystem::TempMarker;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string random = stem + uniqueSuffix();
    std::wstring wide = widen(random.c_str());
    if (wide.empty()) return nullptr;
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, ShareAll, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return nullptr;
      continue;
    }
    HANDLE locker = CreateFileW(wide.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION information;
    bool ok = locker != INVALID_HANDLE_VALUE && lockExclusively(locker) &&
              GetFileInformationByHandle(file, &information);
    std::string name = ok ? stem + uniqueOf(information) : std::string();
    std::wstring wideName = ok ? widen(name.c_str()) : std::wstring();
    ok = ok && !wideName.empty() && MoveFileExW(wide.c_str(), wideName.c_str(), 0) != 0;
    if (!ok) {
      DeleteFileW(wide.c_str());
      if (locker != INVALID_HANDLE_VALUE) CloseHandle(locker);
      CloseHandle(file);
      return nullptr;
    }
    tempName = name;
    *lock = locker;
    return file;
  }
  return nullptr;
}

void hold(const std::string& name, HANDLE lock) {
  release(name);
  heldTemporaries()[name] = lock;
}

}  // namespace

bool FileSystem::createTempFileBeside(const char* target, std::string& tempName) {
  std::string name;
  HANDLE lock = nullptr;
  HANDLE file = createTempHandle(target, name, &lock);
  if (file == nullptr) return false;
  hold(name, lock);
  if (!CloseHandle(file)) {
    removeFile(name.c_str());
    return false;
  }
  tempName = name;
  return true;
}

std::FILE* FileSystem::openTempFileBeside(const char* target, std::string& tempName) {
  std::string name;
  HANDLE lock = nullptr;
  HANDLE file = createTempHandle(target, name, &lock);
  if (file == nullptr) return nullptr;
  hold(name, lock);
  // From here the descriptor, then the stream, owns the handle.
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    removeFile(name.c_str());
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, "wb");
  if (stream == nullptr) {
    _close(fd);
    removeFile(name.c_str());
    return nullptr;
  }
  tempName = name;
  return stream;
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
  if (!MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return false;
  }
  release(from);
  release(to);
  return true;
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
  std::wstring wideFrom = widen(from);
  std::wstring wideTo = widen(to);
  if (wideFrom.empty() || wideTo.empty()) return false;
  if (GetFileAttributesW(wideFrom.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  if (!copyAccessRules(wideFrom, wideTo)) return false;
  // A read-only file stays read-only. Windows will not replace one, so the
  // flag is taken off for the rename and put on whichever file then stands
  // there: the new one, or the old one when the rename failed.
  const DWORD old = GetFileAttributesW(wideTo.c_str());
  const bool readOnly = old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly && !SetFileAttributesW(wideTo.c_str(), withoutReadOnly(old))) return false;
  const bool moved = renameFile(from, to);
  if (readOnly) {
    const DWORD now = GetFileAttributesW(wideTo.c_str());
    if (now != INVALID_FILE_ATTRIBUTES) {
      SetFileAttributesW(wideTo.c_str(), settable(now) | FILE_ATTRIBUTE_READONLY);
    }
  }
  return moved;
}

bool FileSystem::removeFile(const char* path) {
  std::wstring wide = widen(path);
  // Removed while still locked, so that no other run meets it unlocked.
  if (wide.empty() || !DeleteFileW(wide.c_str())) return false;
  release(path);
  return true;
}

bool FileSystem::getFileIdentity(const char* path, FileIdentity* identity) {
  std::wstring wide = widen(path);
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
  std::wstring wideA = widen(a);
  std::wstring wideB = widen(b);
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
  std::wstring wide = widen(path);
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
  resolved = narrow(finalPath.c_str());
  return !resolved.empty();
}

bool FileSystem::listFolder(const char* folder, std::vector<std::string>& names) {
  std::wstring wide = widen(folder);
  if (wide.empty()) return false;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((wide + L"\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  names.clear();
  do {
    if (wcscmp(entry.cFileName, L".") == 0 || wcscmp(entry.cFileName, L"..") == 0) continue;
    names.push_back(narrow(entry.cFileName));
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return true;
}

namespace {

// The token's user, or its default owner of new objects: an administrator's
// files belong to the Administrators group.
bool isProcessOwner(PSID owner) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  OwnedHandle closer(token);
  for (TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
    DWORD size = 0;
    GetTokenInformation(token, kind, nullptr, 0, &size);
    if (size == 0) continue;
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token, kind, buffer.data(), size, &size)) continue;
    PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                 : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
    if (EqualSid(sid, owner)) return true;
  }
  return false;
}

// Whether the open file belongs to this process's user.
bool isOwnFile(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool own = isProcessOwner(owner);
  LocalFree(descriptor);
  return own;
}

// A regular file (not a link or folder) with a single name.
bool isPlainUnlinkedFile(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
  return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, information) &&
         (information->dwFileAttributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
         information->nNumberOfLinks == 1;
}

}  // namespace

bool FileSystem::isOwnUnlinkedFile(const char* path) {
  std::wstring wide = widen(path);
  if (wide.empty()) return false;
  // The link itself, not what it names.
  OwnedHandle file = openForAttributes(wide, FILE_FLAG_OPEN_REPARSE_POINT, READ_CONTROL);
  BY_HANDLE_FILE_INFORMATION information;
  return file != nullptr && isPlainUnlinkedFile(file.get(), &information) && isOwnFile(file.get());
}

bool FileSystem::removeAbandonedTempFile(const char* path) {
  std::wstring wide = widen(path);
  if (wide.empty()) return false;
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | DELETE | READ_CONTROL, ShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  OwnedHandle file(handle);
  BY_HANDLE_FILE_INFORMATION information;
  if (!isPlainUnlinkedFile(handle, &information) || !isOwnFile(handle)) return false;
  const std::string name = nameOf(path);
  const std::string unique = uniqueOf(information);
  if (name.size() <= unique.size() ||
      name.compare(name.size() - unique.size(), unique.size(), unique) != 0) {
    return false;
  }
  if (!lockExclusively(handle)) return false;
  // Removed through this handle: the file checked is the file removed.
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

std::string FileSystem::getTemporaryFolder() {
  wchar_t buffer[MAX_PATH + 2];
  DWORD length = GetTempPathW(MAX_PATH + 2, buffer);
  if (length == 0 || length > MAX_PATH + 1) return std::string();
  std::string folder = narrow(buffer);
  for (char& c : folder) {
    if (c == '\\') c = '/';
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

FileSystem::WriteAccess FileSystem::getWriteAccess(const char* path) {
  std::wstring wide = widen(path);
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
  std::wstring wide = widen(path);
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
  return narrow(wide.c_str());
}

bool FileSystem::changeCurrentFolder(const char* path) {
  const std::wstring wide = widen(path);
  return !wide.empty() && SetCurrentDirectoryW(wide.c_str()) != 0;
}
