#include "platform/TempFiles.h"

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/WideText.h"

// Implementation notes: paths arrive in the ANSI code page, as FileSystem
// takes them, and are widened for the wide-character calls.

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Closes a handle when it goes.
struct HandleCloser {
  void operator()(void* handle) const { CloseHandle(static_cast<HANDLE>(handle)); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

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

// Where the lock of a temporary file lies: one byte far past any end of file,
// so that it stops no read or write of the content, only another lock.
constexpr DWORD LockOffsetHigh = 0x40000000;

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
  return TempFiles::uniqueOfIdentity(index, static_cast<int64_t>(created));
}

// A new file beside `target`, created exclusively, open for writing, with a
// second handle that holds its lock in `lock`; null when none could be made.
// It is created under a random name, locked, and only then renamed to the
// name its file index gives (never over an existing one), so that it never
// carries that name unlocked.
HANDLE createTempHandle(const char* target, std::string& tempName, HANDLE* lock) {
  const std::string path = target;
  const std::string folder = path.substr(0, path.size() - nameOf(path).size());
  const std::string stem = folder + TempFiles::tempStemOf(nameOf(path)) + TempFiles::TempMarker;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string random = stem + uniqueSuffix();
    std::wstring wide = WideText::widen(random.c_str());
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
    std::wstring wideName = ok ? WideText::widen(name.c_str()) : std::wstring();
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

bool TempFiles::createTempFileBeside(const char* target, std::string& tempName) {
  std::string name;
  HANDLE lock = nullptr;
  HANDLE file = createTempHandle(target, name, &lock);
  if (file == nullptr) return false;
  FileSystem::keepLockedUntilGone(name, reinterpret_cast<intptr_t>(lock));
  if (!CloseHandle(file)) {
    FileSystem::removeFile(name.c_str());
    return false;
  }
  tempName = name;
  return true;
}

std::FILE* TempFiles::openTempFileBeside(const char* target, std::string& tempName) {
  std::string name;
  HANDLE lock = nullptr;
  HANDLE file = createTempHandle(target, name, &lock);
  if (file == nullptr) return nullptr;
  FileSystem::keepLockedUntilGone(name, reinterpret_cast<intptr_t>(lock));
  // From here the descriptor, then the stream, owns the handle.
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    FileSystem::removeFile(name.c_str());
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, "wb");
  if (stream == nullptr) {
    _close(fd);
    FileSystem::removeFile(name.c_str());
    return nullptr;
  }
  tempName = name;
  return stream;
}

bool TempFiles::removeAbandonedTempFile(const char* path) {
  std::wstring wide = WideText::widen(path);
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
