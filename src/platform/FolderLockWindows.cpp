#include "platform/FolderLock.h"

#include <windows.h>

#include <map>
#include <string>
#include <utility>

#include "platform/WideText.h"

// Implementation notes. Windows locks byte ranges of files, not folders, so
// the lock is a named mutex whose name is the folder's volume serial number
// and file index: every path to the folder meets the same one, and the system
// hands an abandoned one to the next waiter when its process ends. The name
// is global to the machine where the process may create such names (a
// service, an administrator), else local to the session. A mutex is
// re-entrant for its owner; the process still counts its users, so that the
// mutex is released as often as it was taken.

namespace {

struct Held {
  HANDLE mutex;
  unsigned users;
};

// Never destroyed: a FolderLock that lives until the process ends (the
// working folder's) still finds it in its destructor.
std::map<std::pair<uint64_t, uint64_t>, Held>& heldFolders() {
  static auto* held = new std::map<std::pair<uint64_t, uint64_t>, Held>();
  return *held;
}

bool folderIdentity(const char* path, uint64_t* volume, uint64_t* index) {
  const std::wstring wide = WideText::widen(path);
  if (wide.empty()) return false;
  HANDLE folder = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = GetFileInformationByHandle(folder, &information) != 0 &&
                     (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CloseHandle(folder);
  if (!known) return false;
  *volume = information.dwVolumeSerialNumber;
  *index = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return true;
}

void appendHex(std::wstring* text, uint64_t value) {
  static const wchar_t Digits[] = L"0123456789abcdef";
  for (int shift = 60; shift >= 0; shift -= 4) text->push_back(Digits[(value >> shift) & 0xF]);
}

HANDLE openMutex(uint64_t volume, uint64_t index) {
  std::wstring name = L"korvel-tessaly-folder-";
  appendHex(&name, volume);
  name.push_back(L'-');
  appendHex(&name, index);
  for (const wchar_t* scope : {L"Global\\", L"Local\\"}) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, (scope + name).c_str());
    if (mutex != nullptr) return mutex;
  }
  return nullptr;
}

}  // namespace

FolderLock::Result FolderLock::lock(const char* path, bool wait) {
  unlock();
  uint64_t volume = 0;
  uint64_t index = 0;
  if (!folderIdentity(path, &volume, &index)) return LockFailed;
  const std::pair<uint64_t, uint64_t> key(volume, index);
  auto entry = heldFolders().find(key);
  if (entry != heldFolders().end()) {
    ++entry->second.users;
  } else {
    HANDLE mutex = openMutex(volume, index);
    if (mutex == nullptr) return LockFailed;
    const DWORD waited = WaitForSingleObject(mutex, wait ? MaxWaitMilliseconds : 0);
    // Abandoned: its owner ended without letting go, and it is ours now.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
      CloseHandle(mutex);
      return waited == WAIT_TIMEOUT ? InUse : LockFailed;
    }
    heldFolders()[key] = Held{mutex, 1};
  }
  held_ = true;
  device_ = volume;
  index_ = index;
  return Locked;
}

void FolderLock::unlock() {
  if (!held_) return;
  held_ = false;
  auto entry = heldFolders().find(std::make_pair(device_, index_));
  if (entry == heldFolders().end() || --entry->second.users > 0) return;
  ReleaseMutex(entry->second.mutex);
  CloseHandle(entry->second.mutex);
  heldFolders().erase(entry);
}
