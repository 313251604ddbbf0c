#include "platform/HostResolver.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <string>

// Implementation notes. The lookup is the system's asynchronous one
// (GetAddrInfoExW with an event): it runs in the system's resolver, not in a
// thread of ours, and GetAddrInfoExCancel ends it at the limit. The state the
// system writes into lives on the heap; if a cancelled lookup does not report
// its end within a grace period (Wine cannot cancel), that state is left to
// the system rather than freed under its feet: a few hundred bytes, once per
// lost lookup. A replacement lookup (tests) runs on a thread-pool thread in
// the same way; at the limit it is left to return by itself.

extern "C" {
// In ws2_32 since Windows 8; the MinGW headers do not declare them.
INT WSAAPI GetAddrInfoExCancel(LPHANDLE lpHandle);
INT WSAAPI GetAddrInfoExOverlappedResult(LPOVERLAPPED lpOverlapped);
}

namespace {

constexpr DWORD CancelGraceMilliseconds = 2000;

HostResolver::Lookup replacement = nullptr;

// One lookup in progress. `references` counts the resolver and, for a
// replacement lookup, its thread-pool callback: the last one out frees it.
struct PendingLookup {
  OVERLAPPED overlapped{};
  ADDRINFOEXW* result = nullptr;
  HANDLE cancel = nullptr;
  // For a replacement lookup: the one in force when it started.
  HostResolver::Lookup run = nullptr;
  std::string host;
  uint32_t address = 0;
  bool found = false;
  LONG references = 1;
};

void release(PendingLookup* lookup) {
  if (InterlockedDecrement(&lookup->references) != 0) return;
  if (lookup->result != nullptr) FreeAddrInfoExW(lookup->result);
  if (lookup->overlapped.hEvent != nullptr) CloseHandle(lookup->overlapped.hEvent);
  delete lookup;
}

void CALLBACK runReplacement(PTP_CALLBACK_INSTANCE, void* context) {
  PendingLookup* lookup = static_cast<PendingLookup*>(context);
  lookup->found = lookup->run(lookup->host.c_str(), &lookup->address);
  SetEvent(lookup->overlapped.hEvent);
  release(lookup);
}

bool waitFor(HANDLE event, int timeoutMilliseconds) {
  DWORD limit = timeoutMilliseconds < 0 ? INFINITE : static_cast<DWORD>(timeoutMilliseconds);
  return WaitForSingleObject(event, limit) == WAIT_OBJECT_0;
}

// The first IPv4 address of a finished system lookup.
bool firstIpv4(const ADDRINFOEXW* list, uint32_t* address) {
  // MinGW declares ai_next with another struct tag than ADDRINFOEXW.
  for (const ADDRINFOEXW* entry = list; entry != nullptr;
       entry = reinterpret_cast<const ADDRINFOEXW*>(entry->ai_next)) {
    if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
      sockaddr_in first;
      std::memcpy(&first, entry->ai_addr, sizeof first);
      *address = first.sin_addr.s_addr;
      return true;
    }
  }
  return false;
}

HostResolver::Result resolveByReplacement(PendingLookup* lookup, const char* host,
                                          uint32_t* address, int timeoutMilliseconds) {
  lookup->run = replacement;
  lookup->host = host;
  lookup->references = 2;
  if (!TrySubmitThreadpoolCallback(runReplacement, lookup, nullptr)) {
    lookup->references = 1;
    release(lookup);
    return HostResolver::Result::NotFound;
  }
  if (!waitFor(lookup->overlapped.hEvent, timeoutMilliseconds)) {
    release(lookup);
    return HostResolver::Result::TimedOut;
  }
  const bool found = lookup->found;
  const uint32_t value = lookup->address;
  release(lookup);
  if (!found) return HostResolver::Result::NotFound;
  *address = value;
  return HostResolver::Result::Found;
}

}  // namespace

HostResolver::Result HostResolver::resolveIpv4(const char* host, uint32_t* address,
                                               int timeoutMilliseconds) {
  in_addr numeric{};
  if (inet_pton(AF_INET, host, &numeric) == 1) {
    *address = numeric.s_addr;
    return Result::Found;
  }
  PendingLookup* lookup = new PendingLookup();
  lookup->overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (lookup->overlapped.hEvent == nullptr) {
    release(lookup);
    return Result::NotFound;
  }
  if (replacement != nullptr)
    return resolveByReplacement(lookup, host, address, timeoutMilliseconds);

  // Host names are in the process code page (UTF-8 by the manifest).
  int wideLength = MultiByteToWideChar(CP_ACP, 0, host, -1, nullptr, 0);
  std::wstring wide(wideLength > 0 ? static_cast<size_t>(wideLength) : 1, L'\0');
  if (wideLength <= 0 || MultiByteToWideChar(CP_ACP, 0, host, -1, &wide[0], wideLength) <= 0) {
    release(lookup);
    return Result::NotFound;
  }
  ADDRINFOEXW hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  int started = GetAddrInfoExW(wide.c_str(), nullptr, NS_ALL, nullptr, &hints, &lookup->result,
                               nullptr, &lookup->overlapped, nullptr, &lookup->cancel);
  if (started != WSA_IO_PENDING) {
    // Finished at once (an answer from the cache, or a failure).
    Result result = Result::NotFound;
    if (started == NO_ERROR && firstIpv4(lookup->result, address)) result = Result::Found;
    release(lookup);
    return result;
  }
  if (!waitFor(lookup->overlapped.hEvent, timeoutMilliseconds)) {
    GetAddrInfoExCancel(&lookup->cancel);
    if (!waitFor(lookup->overlapped.hEvent, static_cast<int>(CancelGraceMilliseconds))) {
      return Result::TimedOut;  // the system still owns `lookup`
    }
    release(lookup);
    return Result::TimedOut;
  }
  Result result = Result::NotFound;
  if (GetAddrInfoExOverlappedResult(&lookup->overlapped) == NO_ERROR &&
      firstIpv4(lookup->result, address)) {
    result = Result::Found;
  }
  release(lookup);
  return result;
}

void HostResolver::setLookup(Lookup lookup) { replacement = lookup; }
