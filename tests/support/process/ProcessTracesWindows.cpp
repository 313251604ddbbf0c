/*
 * Counts children in a snapshot of all processes, by recorded parent ID, and handles by asking the
 * system. Both give -1 on failure.
 */
#include "support/process/ProcessTraces.h"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

int countChildProcesses() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  const DWORD self = GetCurrentProcessId();
  int children = 0;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID == self && entry.th32ProcessID != self) ++children;
  }
  CloseHandle(snapshot);
  return children;
}

int countOpenHandles() {
  DWORD count = 0;
  // Counts handles of every kind, not just files.
  if (!GetProcessHandleCount(GetCurrentProcess(), &count)) return -1;
  return static_cast<int>(count);
}
